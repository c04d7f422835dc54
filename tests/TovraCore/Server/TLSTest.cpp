#include "TovraCore/Server/Loopback.h"
#include "tests/support/Certificate.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/SSHServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <unistd.h>

namespace tovra::test {

using enum ConnectionProfile::TLSMode;

/// Each test runs once directly and once through a tunnel.
class TLS : public testing::TestWithParam<bool>
{
protected:
    QString certificateFor(const QString &name) { return throwAwayCertificate(folder.path(), name); }

    static PrivateServer serverWith(const QString &certificate)
    {
        return PrivateServer({"--ssl-cert=" + certificate, "--ssl-key=" + certificate});
    }

    /// What a server that changes its certificate after the first handshake learns from a verifying client.
    QString revealed(const QString &host, const QString &first, const QString &later)
    {
        ChildProcess server(
            {"/usr/bin/python3", {sourcePath("tests/TovraCore/Server/turncoat_server.py"), first, later}});
        QByteArray output;
        const auto printed = [&](const QByteArray &ending) {
            server.readFor({}, [&](QByteArrayView bytes) { output += bytes; });
            return output.endsWith(ending);
        };
        EXPECT_TRUE(eventually([&] { return printed("\n"); }));
        ConnectionProfile profile = sandboxProfile();
        profile.port = std::exchange(output, {}).trimmed().toInt();
        const QString error = outcome(profile, verifyIdentity, host);
        // It serves one client at a time, so once it greets another it has said all about ours.
        char greeting;
        EXPECT_EQ(read(Loopback::connect(profile.port).number(), &greeting, 1), 1);
        printed("");
        return error + '\n' + output;
    }

    /// "encrypted", "plain", or why the connection failed.
    QString outcome(ConnectionProfile profile, ConnectionProfile::TLSMode mode, const QString &host)
    {
        profile.tls = mode;
        profile.host = host;
        if (GetParam())
            profile.ssh = sshd.config();
        try {
            const auto client = MySQLClient::connect(profile, std::nullopt, SSHServer::passphrase);
            const bool serverSays = !field(client->strings("SHOW STATUS LIKE 'Ssl_cipher'").at(0), 1).isEmpty();
            EXPECT_EQ(client->isEncrypted(), serverSays) << "the client and the real server disagree";
            return serverSays ? "encrypted" : "plain";
        } catch (const Error &error) {
            return error.message();
        }
    }

    QTemporaryDir folder;
    SSHServer sshd;
};

TEST_P(TLS, VerifiesTheChainAndTheProfilesHostName)
{
    const QString certificate = certificateFor("DNS:localhost");
    const PrivateServer server = serverWith(certificate);
    EXPECT_EQ(outcome(server.profile(), disabled, "localhost"), "plain");
    EXPECT_EQ(outcome(server.profile(), preferred, "127.0.0.1"), "encrypted");
    EXPECT_THAT(outcome(server.profile(), verifyIdentity, "localhost"), Has("self-signed"));

    const ScopedVariable trust("SSL_CERT_FILE", certificate);
    EXPECT_EQ(outcome(server.profile(), verifyIdentity, "localhost"), "encrypted");
    EXPECT_THAT(outcome(server.profile(), verifyIdentity, "127.0.0.1"), Has("TLS/SSL error"));
}

TEST_P(TLS, VerifiesAnAddressAndNotTheTunnelsOwn)
{
    const QString certificate = certificateFor("IP:127.0.0.1");
    const PrivateServer server = serverWith(certificate);
    const ScopedVariable trust("SSL_CERT_FILE", certificate);
    EXPECT_EQ(outcome(server.profile(), verifyIdentity, "127.0.0.1"), "encrypted");
    EXPECT_THAT(outcome(server.profile(), verifyIdentity, "localhost"), Has("TLS/SSL error"));
}

TEST_P(TLS, OnlyVerifyingRefusesAServerWithoutIt)
{
    EXPECT_EQ(outcome(sandboxProfile(), preferred, "127.0.0.1"), "plain");
    EXPECT_THAT(outcome(sandboxProfile(), verifyIdentity, "127.0.0.1"), Has("SSL is required"));
}

TEST_P(TLS, NamesTheHostAndLogsInOnlyWhereTheCertificateWasVerified)
{
    const QString genuine = certificateFor("DNS:localhost,IP:127.0.0.1"), forged = certificateFor("DNS:localhost");
    const ScopedVariable trust("SSL_CERT_FILE", genuine);
    EXPECT_THAT(revealed("localhost", genuine, genuine), Has("name localhost\nlogin"));
    EXPECT_THAT(revealed("127.0.0.1", genuine, genuine), Has("name None\nlogin"));

    // Through a tunnel the certificate is verified on one connection and the login sent on the next.
    for (const QString &impostor : {forged, QString("none")}) {
        EXPECT_THAT(revealed("localhost", GetParam() ? genuine : impostor, impostor),
                    testing::AllOf(Has("TLS/SSL error"), testing::Not(Has("login"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Route, TLS, testing::Bool(),
                         [](const auto &route) { return route.param ? "Tunnel" : "Direct"; });

} // namespace tovra::test
