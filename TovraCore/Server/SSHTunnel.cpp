#include "TovraCore/Server/SSHTunnel.h"

#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "TovraCore/Server/Loopback.h"

#include <QDir>
#include <QFileInfo>

namespace tovra {

using namespace std::chrono_literals;

namespace {

constexpr auto openingTimeout = 20s;

QString keyFile(const SSHConfig &ssh)
{
    return ssh.keyPath == "~" || ssh.keyPath.startsWith("~/") ? QDir::homePath() + ssh.keyPath.mid(1) : ssh.keyPath;
}

QString missingKey(const SSHConfig &ssh)
{
    return "Private key not found at " + ssh.keyPath + '.';
}

QString refusedLogin(const SSHConfig &ssh)
{
    const QString login = "SSH login to " + ssh.summary();
    if (ssh.auth == SSHConfig::Auth::agent)
        return login + " was refused. Load your key into ssh-agent (ssh-add) or choose Private key.";
    if (ssh.auth == SSHConfig::Auth::key)
        return login + " was refused with that key (or its passphrase is wrong).";
    return login + " was refused: wrong password, or the server doesn't allow password logins.";
}

/// As the value of an ssh option, in which "%" starts a placeholder.
QString quotedPath(QString path)
{
    return '"' + path.replace('\\', "\\\\").replace('"', "\\\"").replace('%', "%%") + '"';
}

} // namespace

DialTarget endpoint(const ConnectionProfile &profile, const std::optional<QString> &sshSecret, std::stop_token stop)
{
    if (!profile.ssh.isUsable())
        return {profile.host, profile.port};
    return {Loopback::address, SSHTunnelPool::shared().tunnel(profile, sshSecret, stop)->localPort()};
}

SSHTunnel::SSHTunnel(const ConnectionProfile &profile, const QString &secret)
    : m_ssh(profile.ssh), m_localPort(Loopback::freePort()), m_process(command(profile, secret)),
      m_watcher([this](std::stop_token stop) { watch(stop); })
{}

Command SSHTunnel::command(const ConnectionProfile &profile, const QString &secret)
{
    if (!m_ssh.isUsable())
        throw TovraError::preflight("SSH tunnel isn't configured.");
    // ssh would only warn, and go on to try the user's other keys.
    if (m_ssh.auth == SSHConfig::Auth::key && !keyFile(m_ssh).startsWith('~') && !QFileInfo::exists(keyFile(m_ssh)))
        throw TovraError::preflight(missingKey(m_ssh));
    TovraPaths::ensure();

    Command command{"/usr/bin/ssh",
                    arguments(m_ssh, profile.host, profile.port, m_localPort, TovraPaths::sshKnownHosts())};
    if (m_ssh.auth != SSHConfig::Auth::agent && !secret.isEmpty()) {
        m_askpass.emplace(secret);
        command.environment = m_askpass->environment();
        command.environment.insert(QMap<QString, QString>{{"SSH_ASKPASS", m_askpass->program()},
                                                          {"SSH_ASKPASS_REQUIRE", "force"},
                                                          {"DISPLAY", qEnvironmentVariable("DISPLAY", ":0")}});
    }
    return command;
}

void SSHTunnel::watch(std::stop_token stop)
{
    const auto failure = awaitForward(stop);
    m_askpass.reset();
    std::unique_lock lock(m_mutex);
    m_opening = false;
    m_failure = failure;
    m_settled.notify_all();

    // ssh reports every refused forward, and would hang once nobody read that.
    for (bool ended = false; !ended && !stop.stop_requested();) {
        m_settled.wait_for(lock, stop, 500ms, [] { return false; });
        lock.unlock();
        ended = m_process.readFor(0ms).has_value();
        lock.lock();
    }
}

std::optional<QString> SSHTunnel::awaitForward(std::stop_token stop)
{
    QByteArray errors;
    const auto deadline = std::chrono::steady_clock::now() + openingTimeout;
    while (std::chrono::steady_clock::now() < deadline && !stop.stop_requested()) {
        if (m_askpass)
            m_askpass->deliver();
        if (m_process.readFor(20ms, {}, [&](QByteArrayView bytes) { errors.append(bytes); }))
            return explain(QString::fromUtf8(errors), m_ssh);
        if (Loopback::connect(m_localPort).isOpen())
            return std::nullopt;
    }
    m_process.kill();
    m_process.readFor(1s);
    return "Timed out opening the SSH tunnel to " + m_ssh.summary() + '.';
}

void SSHTunnel::waitUntilOpen(std::stop_token stop)
{
    std::unique_lock lock(m_mutex);
    if (!m_settled.wait(lock, stop, [this] { return !m_opening; }))
        throw TovraError::cancelled();
    if (m_failure)
        throw TovraError::preflight(*m_failure);
}

bool SSHTunnel::isOpening() const
{
    const std::lock_guard lock(m_mutex);
    return m_opening;
}

QStringList SSHTunnel::arguments(const SSHConfig &ssh, const QString &targetHost, int targetPort, int localPort,
                                 const QString &knownHosts)
{
    const QStringList forward{Loopback::address, QString::number(localPort), bracketedHost(targetHost),
                              QString::number(targetPort)};
    QStringList arguments{"-N", "-T", "-L", forward.join(':'), "-p", QString::number(ssh.port)};
    const auto addOptions = [&](const QStringList &options) {
        for (const QString &option : options)
            arguments << "-o" << option;
    };
    addOptions({"ExitOnForwardFailure=yes", "ServerAliveInterval=30", "ServerAliveCountMax=3", "ConnectTimeout=15",
                "StrictHostKeyChecking=accept-new",
                "UserKnownHostsFile=" + quotedPath(knownHosts) + " ~/.ssh/known_hosts", "ControlMaster=no",
                "ControlPath=none"});
    switch (ssh.auth) {
    case SSHConfig::Auth::agent:
        addOptions({"BatchMode=yes"});
        break;
    case SSHConfig::Auth::key:
        arguments << "-i" << keyFile(ssh);
        addOptions({"IdentitiesOnly=yes", "PreferredAuthentications=publickey", "NumberOfPasswordPrompts=1"});
        break;
    case SSHConfig::Auth::password:
        addOptions({"PreferredAuthentications=password,keyboard-interactive", "PubkeyAuthentication=no",
                    "NumberOfPasswordPrompts=1"});
        break;
    }
    return arguments << "--" << (ssh.user.isEmpty() ? ssh.host : ssh.user + '@' + ssh.host);
}

QString SSHTunnel::explain(const QString &errorOutput, const SSHConfig &ssh)
{
    const QString text = errorOutput.trimmed();
    const auto says = [&](const char *phrase) { return text.contains(phrase, Qt::CaseInsensitive); };
    const QString address = ssh.host + ':' + QString::number(ssh.port);
    const bool usesKey = ssh.auth == SSHConfig::Auth::key;

    if (says("remote host identification has changed") || says("host key verification failed"))
        return "SSH host key for " + ssh.host + " doesn't match the one Tovra saw before. If the server was rebuilt, "
               + "remove its line from " + TovraPaths::sshKnownHosts() + " and try again.";
    if (usesKey && (says("not accessible: no such file") || says("no such identity")))
        return missingKey(ssh);
    if (says("permission denied"))
        return refusedLogin(ssh);
    if (says("could not resolve hostname"))
        return "Can't find the SSH host " + ssh.host + '.';
    if (says("connection refused"))
        return "Nothing is accepting SSH connections on " + address + '.';
    if (says("timed out"))
        return "Timed out reaching " + address + " over SSH.";
    if (says("forwarding failed") || says("administratively prohibited"))
        return "The SSH server doesn't allow forwarding to the database (AllowTcpForwarding).";
    if (usesKey && says("no such file"))
        return missingKey(ssh);
    if (text.isEmpty())
        return "The SSH tunnel to " + ssh.summary() + " closed unexpectedly.";
    return "SSH: " + text.section('\n', -1);
}

SSHTunnelPool &SSHTunnelPool::shared()
{
    // Never destroyed, since a worker may still be connecting while the program ends. Its ssh ends with us.
    static auto *pool = new SSHTunnelPool;
    return *pool;
}

std::shared_ptr<SSHTunnel> SSHTunnelPool::tunnel(const ConnectionProfile &profile, const std::optional<QString> &secret,
                                                 std::stop_token stop)
{
    const bool needsStored = !secret && profile.ssh.auth != SSHConfig::Auth::agent;
    const QString usedSecret =
        needsStored ? Keychain::loginSecret(SSHConfig::keychainService, uuidText(profile.id), "SSH secret").password
                    : secret.value_or(QString());

    std::unique_lock lock(m_mutex);
    const auto known = m_tunnels.find(key(profile));
    const bool reusable = known != m_tunnels.end() && known->second->isAlive();
    const auto tunnel = reusable ? known->second : std::make_shared<SSHTunnel>(profile, usedSecret);
    m_tunnels[key(profile)] = tunnel;
    lock.unlock();

    tunnel->waitUntilOpen(stop);
    return tunnel;
}

void SSHTunnelPool::close(const QUuid &profileID)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_closing, [](const auto &tunnel) { return !tunnel->isAlive(); });
    std::erase_if(m_tunnels, [&](const auto &entry) {
        const auto &[key, tunnel] = entry;
        if (!key.startsWith(uuidText(profileID)) || tunnel->isOpening())
            return false;
        tunnel->close();
        m_closing.push_back(tunnel);
        return true;
    });
}

void SSHTunnelPool::closeAll()
{
    const std::lock_guard lock(m_mutex);
    for (const auto &[key, tunnel] : m_tunnels)
        tunnel->close();
    m_tunnels.clear();
    m_closing.clear();
}

QString SSHTunnelPool::key(const ConnectionProfile &profile)
{
    return QStringList{uuidText(profile.id), profile.ssh.summary(), rawValue(profile.ssh.auth), profile.ssh.keyPath,
                       profile.host + ':' + QString::number(profile.port)}
        .join('|');
}

} // namespace tovra
