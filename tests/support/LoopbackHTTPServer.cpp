#include "tests/support/LoopbackHTTPServer.h"

#include "TovraCore/Base/Error.h"
#include "tests/support/LoopbackSockets.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace tovra::test {

namespace {

bool receiveMore(int socket, QByteArray &bytes, const std::stop_token &stop)
{
    char buffer[16384];
    const ssize_t count = awaitReadable(socket, stop) ? recv(socket, buffer, sizeof buffer, 0) : 0;
    bytes.append(buffer, std::max<ssize_t>(count, 0));
    return count > 0;
}

std::optional<LoopbackHTTPServer::Request> readRequest(int socket, const std::stop_token &stop)
{
    QByteArray bytes;
    while (!bytes.contains("\r\n\r\n")) {
        if (!receiveMore(socket, bytes, stop))
            return std::nullopt;
    }
    const qsizetype headEnd = bytes.indexOf("\r\n\r\n");
    QByteArrayList lines = bytes.left(headEnd).split('\n');
    const QByteArrayList start = lines.takeFirst().split(' ');
    LoopbackHTTPServer::Request request{start.value(0), start.value(1), {}, bytes.mid(headEnd + 4)};
    for (const QByteArray &line : lines)
        request.headers.insert(line.left(line.indexOf(':')).toLower(), line.mid(line.indexOf(':') + 1).trimmed());
    while (request.body.size() < request.headers.value("content-length").toLongLong()) {
        if (!receiveMore(socket, request.body, stop))
            return std::nullopt;
    }
    return request;
}

QByteArray head(int status, const QByteArray &headers)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nConnection: close\r\n" + headers + "\r\n";
}

} // namespace

void LoopbackHTTPServer::Reply::send(int status, const QByteArray &body, const QByteArray &headers)
{
    write(head(status, headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n") + body);
}

void LoopbackHTTPServer::Reply::begin(int status)
{
    write(head(status, "Transfer-Encoding: chunked\r\n"));
}

void LoopbackHTTPServer::Reply::chunk(const QByteArray &bytes)
{
    write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
}

void LoopbackHTTPServer::Reply::finish()
{
    chunk({});
}

void LoopbackHTTPServer::Reply::stall()
{
    awaitReadable(m_socket, m_stop);
}

void LoopbackHTTPServer::Reply::write(const QByteArray &bytes)
{
    ::send(m_socket, bytes.constData(), bytes.size(), MSG_NOSIGNAL);
}

LoopbackHTTPServer::LoopbackHTTPServer(Handler handler)
    : m_handler(std::move(handler)), m_listener(listenOnLoopback(m_port))
{
    m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
}

QString LoopbackHTTPServer::url() const
{
    return "http://127.0.0.1:" + QString::number(m_port);
}

std::vector<LoopbackHTTPServer::Request> LoopbackHTTPServer::requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

void LoopbackHTTPServer::serve(std::stop_token stop)
{
    while (awaitReadable(m_listener.number(), stop)) {
        const Files::Descriptor client(accept4(m_listener.number(), nullptr, nullptr, SOCK_CLOEXEC));
        const auto request = client.isOpen() ? readRequest(client.number(), stop) : std::nullopt;
        if (!request)
            continue;
        {
            const std::lock_guard lock(m_mutex);
            m_requests.push_back(*request);
        }
        Reply reply(client.number(), stop);
        m_handler(*request, reply);
    }
}

} // namespace tovra::test
