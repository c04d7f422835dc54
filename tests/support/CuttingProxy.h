#pragma once

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace tovra::test {

/// A relay on a free loopback port to the sandbox's server, which cuts the connection at a chosen statement, as a
/// server that dies would. One connection at a time, on a thread of its own.
class CuttingProxy
{
public:
    /// Before the server gets the statement, or once it has run it and answered, so that the answer is lost.
    enum class When { before, after };

    CuttingProxy();
    ~CuttingProxy();
    Q_DISABLE_COPY_MOVE(CuttingProxy)

    /// The profile, through the relay, without TLS, so that the statements can be read on the way.
    ConnectionProfile profile(ConnectionProfile through) const;
    /// The next statement that holds the text cuts the connection that sends it.
    void cutAt(const QByteArray &text, When when);
    /// Whether it cut a connection since `cutAt`.
    bool hasCut() const { return m_hasCut; }

private:
    void serve(std::stop_token stop);
    void relay(int client, const std::stop_token &stop);
    /// False when the connection is to be cut now.
    bool forward(const QByteArray &packet, int server, int client, const std::stop_token &stop);

    int m_port = 0; ///< set as the listener is made
    Files::Descriptor m_listener;
    std::mutex m_mutex;
    QByteArray m_text;
    When m_when = When::before;
    std::atomic<bool> m_hasCut = false;
    std::jthread m_thread;
};

} // namespace tovra::test
