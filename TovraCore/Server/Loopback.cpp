#include "TovraCore/Server/Loopback.h"

#include "TovraCore/Base/Error.h"

#include <netinet/in.h>

namespace tovra::Loopback {

namespace {

Files::Descriptor newSocket()
{
    return Files::Descriptor(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

sockaddr_in socketAddress(int port)
{
    return {.sin_family = AF_INET, .sin_port = htons(port), .sin_addr = {htonl(INADDR_LOOPBACK)}};
}

} // namespace

int freePort()
{
    const Files::Descriptor socket = newSocket();
    if (!socket.isOpen())
        throw TovraError::preflight("Couldn't open a local socket for the SSH tunnel.");
    sockaddr_in local = socketAddress(0);
    socklen_t size = sizeof local;
    auto *generic = reinterpret_cast<sockaddr *>(&local);
    if (bind(socket.number(), generic, size) != 0 || getsockname(socket.number(), generic, &size) != 0)
        throw TovraError::preflight("Couldn't reserve a local port for the SSH tunnel.");
    return ntohs(local.sin_port);
}

Files::Descriptor connect(int port)
{
    Files::Descriptor socket = newSocket();
    const sockaddr_in remote = socketAddress(port);
    if (::connect(socket.number(), reinterpret_cast<const sockaddr *>(&remote), sizeof remote) != 0)
        socket.close();
    return socket;
}

} // namespace tovra::Loopback
