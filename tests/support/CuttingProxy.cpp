#include "tests/support/CuttingProxy.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Server/Loopback.h"
#include "tests/support/LoopbackSockets.h"
#include "tests/support/Paths.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace tovra::test {

namespace {

bool sendAll(int socket, const QByteArray &bytes)
{
    return ::send(socket, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

/// Takes the whole packets off the front of the bytes: three bytes of length, one of sequence, the payload.
std::vector<QByteArray> takePackets(QByteArray &bytes)
{
    std::vector<QByteArray> packets;
    while (bytes.size() >= 4) {
        const auto *head = reinterpret_cast<const unsigned char *>(bytes.constData());
        const qsizetype length = head[0] | head[1] << 8 | head[2] << 16;
        if (bytes.size() < 4 + length)
            break;
        packets.push_back(bytes.left(4 + length));
        bytes.remove(0, 4 + length);
    }
    return packets;
}

} // namespace

CuttingProxy::CuttingProxy() : m_listener(listenOnLoopback(m_port))
{
    m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
}

CuttingProxy::~CuttingProxy() = default;

ConnectionProfile CuttingProxy::profile(ConnectionProfile through) const
{
    through.host = Loopback::address;
    through.port = m_port;
    through.tls = ConnectionProfile::TLSMode::disabled;
    return through;
}

void CuttingProxy::cutAt(const QByteArray &text, When when)
{
    const std::lock_guard lock(m_mutex);
    m_text = text;
    m_when = when;
    m_hasCut = false;
}

void CuttingProxy::serve(std::stop_token stop)
{
    while (awaitReadable(m_listener.number(), stop)) {
        const Files::Descriptor client(accept4(m_listener.number(), nullptr, nullptr, SOCK_CLOEXEC));
        if (client.isOpen())
            relay(client.number(), stop);
    }
}

void CuttingProxy::relay(int client, const std::stop_token &stop)
{
    const Files::Descriptor server = Loopback::connect(sandboxVariable("TOVRA_TEST_PORT").toInt());
    if (!server.isOpen())
        return;
    QByteArray fromClient;
    while (!stop.stop_requested()) {
        pollfd watched[] = {{client, POLLIN, 0}, {server.number(), POLLIN, 0}};
        if (poll(watched, 2, 20) <= 0)
            continue;
        char buffer[65536];
        if (watched[1].revents) {
            const ssize_t count = recv(server.number(), buffer, sizeof buffer, 0);
            if (count <= 0 || !sendAll(client, QByteArray(buffer, count)))
                return;
        }
        if (watched[0].revents) {
            const ssize_t count = recv(client, buffer, sizeof buffer, 0);
            if (count <= 0)
                return;
            fromClient.append(buffer, count);
            for (const QByteArray &packet : takePackets(fromClient)) {
                if (!forward(packet, server.number(), client, stop))
                    return;
            }
        }
    }
}

bool CuttingProxy::forward(const QByteArray &packet, int server, int client, const std::stop_token &stop)
{
    // A command is the first packet of its exchange; COM_QUERY is 3.
    const bool isQuery = packet.size() > 4 && packet[3] == 0 && packet[4] == 3;
    bool cuts = false;
    When when = When::before;
    if (isQuery) {
        const std::lock_guard lock(m_mutex);
        cuts = !m_text.isEmpty() && packet.mid(5).contains(m_text);
        when = m_when;
        if (cuts)
            m_text.clear();
    }
    if (!cuts)
        return sendAll(server, packet);
    if (when == When::after) {
        // The server has run it once its answer starts to come.
        sendAll(server, packet);
        awaitReadable(server, stop);
    }
    m_hasCut = true;
    shutdown(client, SHUT_RDWR);
    return false;
}

} // namespace tovra::test
