#include "tests/support/LoopbackSockets.h"

#include "TovraCore/Base/Error.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace tovra::test {

Files::Descriptor listenOnLoopback(int &port)
{
    Files::Descriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof address;
    auto *generic = reinterpret_cast<sockaddr *>(&address);
    if (bind(listener.number(), generic, size) != 0 || listen(listener.number(), 16) != 0
        || getsockname(listener.number(), generic, &size) != 0)
        throw systemError("Couldn't listen");
    port = ntohs(address.sin_port);
    return listener;
}

bool awaitReadable(int socket, const std::stop_token &stop)
{
    for (pollfd watched{socket, POLLIN}; !stop.stop_requested();) {
        if (poll(&watched, 1, 20) > 0)
            return true;
    }
    return false;
}

} // namespace tovra::test
