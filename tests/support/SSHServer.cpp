#include "tests/support/SSHServer.h"

#include "TovraCore/Server/Loopback.h"
#include "TovraCore/Server/SSHTunnel.h"

#include <pwd.h>
#include <unistd.h>

namespace tovra::test {

using namespace std::chrono_literals;

namespace {

void makeKey(const QString &path, const QString &passphrase)
{
    const auto result = runProcess({"ssh-keygen", {"-q", "-t", "ed25519", "-a", "1", "-N", passphrase, "-f", path}});
    if (result.exitCode != 0)
        throw Error("ssh-keygen failed: " + result.errors);
}

} // namespace

SSHServer::SSHServer(const QStringList &options) : m_port(Loopback::freePort())
{
    makeKey(m_folder.filePath("host"), "");
    makeKey(m_folder.filePath("key"), passphrase);

    // As root it needs this folder, and without PAM would turn away an account whose password is locked.
    const bool isRoot = getuid() == 0;
    if (isRoot)
        Files::makeFolder("/run/sshd");
    const QStringList settings{"ListenAddress 127.0.0.1:" + QString::number(m_port),
                               "HostKey " + m_folder.filePath("host"),
                               "AuthorizedKeysFile " + m_folder.filePath("key.pub"),
                               "PidFile none",
                               "StrictModes no",
                               "PasswordAuthentication no",
                               "KbdInteractiveAuthentication no",
                               isRoot ? "UsePAM yes" : "UsePAM no"};
    Files::writeAtomically(m_folder.filePath("config"), (options + settings).join('\n').toUtf8() + '\n');

    m_process.emplace(
        Command{"/usr/sbin/sshd", {"-D", "-f", m_folder.filePath("config"), "-E", m_folder.filePath("log")}});
    while (!Loopback::connect(m_port).isOpen()) {
        if (m_process->readFor(10ms))
            throw Error("sshd didn't start:\n" + Files::read(m_folder.filePath("log")));
    }
}

SSHServer::~SSHServer()
{
    SSHTunnelPool::shared().closeAll();
}

SSHConfig SSHServer::config() const
{
    return {.enabled = true,
            .host = Loopback::address,
            .port = m_port,
            .user = getpwuid(getuid())->pw_name,
            .auth = SSHConfig::Auth::key,
            .keyPath = m_folder.filePath("key")};
}

qsizetype SSHServer::loginCount() const
{
    return Files::read(m_folder.filePath("log")).count("Accepted publickey");
}

} // namespace tovra::test
