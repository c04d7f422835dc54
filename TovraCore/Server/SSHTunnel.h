#pragma once

#include "TovraCore/Platform/Askpass.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <condition_variable>
#include <map>
#include <thread>

namespace tovra {

/// What to dial.
struct DialTarget
{
    QString host;
    int port = 0;

    bool operator==(const DialTarget &) const = default;
};

/// The local end of the profile's tunnel, which is opened if need be, or without SSH its own host and port.
/// An absent secret is read from the keychain. Blocks, and throws TovraError.
DialTarget endpoint(const ConnectionProfile &profile, const std::optional<QString> &sshSecret = std::nullopt,
                    std::stop_token stop = {});

/// One ssh process that forwards a local port to the database server, and ends with this object. Safe on any thread.
class SSHTunnel
{
public:
    /// Launches ssh without waiting for it. The secret is the password or the key's passphrase, and may be empty.
    SSHTunnel(const ConnectionProfile &profile, const QString &secret);

    /// Returns once the port accepts connections, or throws the reason why it never will.
    /// A stop throws TovraError::cancelled, and ssh goes on for whoever else waits.
    void waitUntilOpen(std::stop_token stop = {});
    bool isOpening() const;
    bool isAlive() { return m_process.isRunning(); }
    int localPort() const { return m_localPort; }
    qint64 processID() const { return m_process.id(); }
    /// Asks ssh to end, without waiting for it.
    void close() { m_process.terminate(); }

    static QStringList arguments(const SSHConfig &ssh, const QString &targetHost, int targetPort, int localPort,
                                 const QString &knownHosts);
    /// A sentence for what ssh printed before it gave up.
    static QString explain(const QString &errorOutput, const SSHConfig &ssh);

private:
    Command command(const ConnectionProfile &profile, const QString &secret);
    void watch(std::stop_token stop);
    std::optional<QString> awaitForward(std::stop_token stop);

    const SSHConfig m_ssh;
    const int m_localPort;
    std::optional<Askpass> m_askpass;
    ChildProcess m_process;

    mutable std::mutex m_mutex;
    std::condition_variable_any m_settled;
    bool m_opening = true;
    std::optional<QString> m_failure;
    std::jthread m_watcher;
};

/// Keeps one tunnel for each profile and its SSH settings. Safe on any thread.
class SSHTunnelPool
{
public:
    static SSHTunnelPool &shared();

    /// An open tunnel, reused or started. Callers that ask during a start share its outcome, and hold up no others.
    std::shared_ptr<SSHTunnel> tunnel(const ConnectionProfile &profile,
                                      const std::optional<QString> &secret = std::nullopt, std::stop_token stop = {});
    /// Ends the profile's open tunnels, without waiting.
    void close(const QUuid &profileID);
    /// Ends every tunnel, also those still opening, and gives the processes a moment to exit.
    void closeAll();

    static QString key(const ConnectionProfile &profile);

private:
    std::mutex m_mutex;
    std::map<QString, std::shared_ptr<SSHTunnel>> m_tunnels;
    std::vector<std::shared_ptr<SSHTunnel>> m_closing;
};

} // namespace tovra
