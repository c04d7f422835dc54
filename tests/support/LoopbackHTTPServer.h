#pragma once

#include "TovraCore/Platform/Files.h"

#include <QMap>

#include <functional>
#include <mutex>
#include <thread>

namespace tovra::test {

/// An HTTP server on a free loopback port. It answers one request at a time, on a thread of its own.
class LoopbackHTTPServer
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target;                    ///< path and query, as sent
        QMap<QByteArray, QByteArray> headers; ///< by lower-case name
        QByteArray body;
    };

    /// The way back to the client. The connection closes when the handler returns.
    class Reply
    {
    public:
        Reply(int socket, std::stop_token stop) : m_socket(socket), m_stop(std::move(stop)) {}

        /// A whole answer. `headers` are lines that each end in CRLF.
        void send(int status, const QByteArray &body = {}, const QByteArray &headers = {});
        /// Starts a chunked answer. Returning without `finish` breaks it off.
        void begin(int status = 200);
        void chunk(const QByteArray &bytes);
        void finish();
        /// Says nothing until the client hangs up or the server is destroyed.
        void stall();

    private:
        void write(const QByteArray &bytes);

        int m_socket;
        std::stop_token m_stop;
    };

    using Handler = std::function<void(const Request &, Reply &)>;

    explicit LoopbackHTTPServer(Handler handler = [](const Request &, Reply &reply) { reply.send(200); });

    /// "http://127.0.0.1:<port>"
    QString url() const;
    std::vector<Request> requests() const;

private:
    void serve(std::stop_token stop);

    Handler m_handler;
    int m_port = 0; ///< set as the listener is made
    Files::Descriptor m_listener;
    mutable std::mutex m_mutex;
    std::vector<Request> m_requests;
    std::jthread m_thread;
};

} // namespace tovra::test
