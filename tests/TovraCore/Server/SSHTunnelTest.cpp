#include "TovraCore/Server/SSHTunnel.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "TovraCore/Server/Loopback.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/SSHServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <csignal>
#include <future>

namespace tovra::test {

using testing::IsEmpty;

class Tunnel : public testing::Test
{
protected:
    ConnectionProfile newProfile()
    {
        ConnectionProfile made = sandboxProfile();
        made.ssh = sshd.config();
        SSHConfig::setSecret(SSHServer::passphrase, made.id);
        return made;
    }

    SSHServer sshd;
    SSHTunnelPool &pool = SSHTunnelPool::shared();
    ConnectionProfile profile = newProfile();
};

TEST_F(Tunnel, OneServesTwoConnectionsAndNoSSHIsLeftAfterwards)
{
    const auto connect = [&] { return MySQLClient::connect(profile); };
    auto opening = std::async(std::launch::async, connect);
    const auto first = connect(), second = opening.get();
    EXPECT_EQ(first->scalar("SELECT 1"), second->scalar("SELECT 2 - 1"));
    EXPECT_EQ(sshd.loginCount(), 1);
    EXPECT_TRUE(QDir(TovraPaths::scripts()).isEmpty());
    EXPECT_THAT(filesContaining(TovraPaths::root(), SSHServer::passphrase), IsEmpty());

    const qint64 process = pool.tunnel(profile)->processID();
    pool.closeAll();
    EXPECT_NE(kill(pid_t(process), 0), 0);
    EXPECT_TRUE(eventually([&] { return first->isClosed(); }));
}

TEST_F(Tunnel, SSHHoldsNoSecretOnceItHasAsked)
{
    const auto tunnel = pool.tunnel(profile);
    EXPECT_EQ(sshd.loginCount(), 1);
    const QByteArray environment = Files::read(QString("/proc/%1/environ").arg(tunnel->processID()));
    EXPECT_THAT(environment, Has("SSH_ASKPASS="));
    EXPECT_THAT(environment, testing::Not(Has(SSHServer::passphrase)));
    EXPECT_TRUE(QDir(TovraPaths::scripts()).isEmpty());
    EXPECT_THAT(filesContaining(TovraPaths::root(), SSHServer::passphrase), IsEmpty());
}

TEST_F(Tunnel, ReopensAfterAClosedOrDeadOneAndLeavesOtherProfilesAlone)
{
    const auto bystander = MySQLClient::connect(newProfile());
    const auto closed = pool.tunnel(profile);
    pool.close(profile.id);
    const auto crashed = pool.tunnel(profile);
    EXPECT_NE(crashed, closed);
    kill(pid_t(crashed->processID()), SIGKILL);
    EXPECT_TRUE(eventually([&] { return !closed->isAlive() && !crashed->isAlive(); }));

    EXPECT_EQ(MySQLClient::connect(profile)->scalar("SELECT 1"), "1");
    EXPECT_EQ(bystander->scalar("SELECT 1"), "1");
}

TEST_F(Tunnel, AHostThatNeverAnswersHoldsUpNobodyElse)
{
    // It waits for an HTTP request that ssh never completes.
    const LoopbackHTTPServer silent;
    ConnectionProfile stuck = newProfile();
    stuck.ssh.port = QUrl(silent.url()).port();
    std::stop_source stop;
    auto waiting = std::async(std::launch::async,
                              [&] { return errorOf([&] { endpoint(stuck, std::nullopt, stop.get_token()); }); });
    EXPECT_TRUE(eventually([] { return !QDir(TovraPaths::scripts()).isEmpty(); }));

    EXPECT_EQ(MySQLClient::connect(profile)->scalar("SELECT 1"), "1");
    stop.request_stop();
    EXPECT_EQ(waiting.get(), "Cancelled.");
    pool.closeAll();
    EXPECT_TRUE(QDir(TovraPaths::scripts()).isEmpty());
}

TEST_F(Tunnel, SaysWhyItDidNotOpen)
{
    const auto failure = [&](const std::function<void(SSHConfig &)> &change, const QString &secret = "wrong") {
        ConnectionProfile changed = profile;
        change(changed.ssh);
        return errorOf([&] { endpoint(changed, secret); });
    };
    EXPECT_THAT(failure([](auto &) {}), Has("was refused with that key (or its passphrase is wrong)."));
    EXPECT_THAT(failure([](auto &ssh) { ssh.auth = SSHConfig::Auth::password; }),
                Has("doesn't allow password logins."));
    EXPECT_EQ(failure([](auto &ssh) { ssh.keyPath = "~/no key"; }), "Private key not found at ~/no key.");
    EXPECT_THAT(failure([](auto &ssh) { ssh.port = Loopback::freePort(); }),
                Has("Nothing is accepting SSH connections on 127.0.0.1:"));

    const QString proof = TovraPaths::child("ran");
    EXPECT_NE(failure([&](auto &ssh) { ssh.user = "-oProxyCommand=touch " + proof + " #"; }), "");
    EXPECT_FALSE(QFile::exists(proof));

    const QByteArray otherKey = Files::read(profile.ssh.keyPath + ".pub");
    Files::writeAtomically(TovraPaths::sshKnownHosts(),
                           "[127.0.0.1]:" + QByteArray::number(profile.ssh.port) + ' ' + otherKey);
    EXPECT_THAT(failure([](auto &) {}, SSHServer::passphrase), Has("doesn't match the one Tovra saw before."));
}

TEST(SSHTunnel, SSHReadsAnAwkwardPathAndAnIPv6TargetAsMeant)
{
    const QString path = R"(/home/a "b" 100%h\/known_hosts)";
    const QStringList arguments = SSHTunnel::arguments({.host = "bastion"}, "fd00::1", 3306, 4000, path);
    const QString understood = runProcess({"ssh", QStringList{"-G", "-F", "none"} + arguments}).output;
    EXPECT_THAT(understood, Has("userknownhostsfile " + path + ' '));
    EXPECT_THAT(understood, Has("localforward [127.0.0.1]:4000 [fd00::1]:3306"));
}

TEST(SSHTunnel, ExplainsWhatSSHPrinted)
{
    const SSHConfig ssh{.host = "h", .auth = SSHConfig::Auth::key, .keyPath = "~/k"};
    const std::pair<const char *, const char *> cases[] = {
        {"Warning: Identity file /k not accessible: No such file or directory.\nh: Permission denied",
         "Private key not found at ~/k."},
        {"ssh_askpass: exec(x): No such file or directory\nh: Permission denied",
         "SSH login to h was refused with that key (or its passphrase is wrong)."},
        {"ssh: Could not resolve hostname h", "Can't find the SSH host h."},
        {"Connection timed out during banner exchange", "Timed out reaching h:22 over SSH."},
        {"first\r\nThe Last Line\r\n\n", "SSH: The Last Line"},
        {" \n", "The SSH tunnel to h closed unexpectedly."},
    };
    for (const auto &[output, sentence] : cases)
        EXPECT_EQ(SSHTunnel::explain(output, ssh), sentence);
}

} // namespace tovra::test
