#include "tests/support/FakeProgram.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/SSHServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {

using enum ConnectionProfile::TLSMode;

/// Each test runs once directly and once through a tunnel.
class TLS : public testing::TestWithParam<bool>
{
protected:
    /// A server whose self-signed certificate is for that name, such as "DNS:localhost".
    PrivateServer serverFor(const QString &name)
    {
        const QString key = folder.filePath("key.pem");
        const auto made = runProcess({"openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Test", "-addext",
                                                  "subjectAltName=" + name, "-keyout", key, "-out", certificate}});
        EXPECT_EQ(made.exitCode, 0) << QString(made.errors);
        return PrivateServer({"--ssl-cert=" + certificate, "--ssl-key=" + key});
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
            return field(client->strings("SHOW STATUS LIKE 'Ssl_cipher'").at(0), 1).isEmpty() ? "plain" : "encrypted";
        } catch (const Error &error) {
            return error.message();
        }
    }

    QTemporaryDir folder;
    const QString certificate = folder.filePath("certificate.pem");
    SSHServer sshd;
};

TEST_P(TLS, VerifiesTheChainAndTheProfilesHostName)
{
    const PrivateServer server = serverFor("DNS:localhost");
    EXPECT_EQ(outcome(server.profile(), disabled, "localhost"), "plain");
    EXPECT_EQ(outcome(server.profile(), preferred, "127.0.0.1"), "encrypted");
    EXPECT_THAT(outcome(server.profile(), verifyIdentity, "localhost"), Has("self-signed"));

    const ScopedVariable trust("SSL_CERT_FILE", certificate);
    EXPECT_EQ(outcome(server.profile(), verifyIdentity, "localhost"), "encrypted");
    EXPECT_THAT(outcome(server.profile(), verifyIdentity, "127.0.0.1"), Has("TLS/SSL error"));
}

TEST_P(TLS, VerifiesAnAddressAndNotTheTunnelsOwn)
{
    const PrivateServer server = serverFor("IP:127.0.0.1");
    const ScopedVariable trust("SSL_CERT_FILE", certificate);
    EXPECT_EQ(outcome(server.profile(), verifyIdentity, "127.0.0.1"), "encrypted");
    EXPECT_THAT(outcome(server.profile(), verifyIdentity, "localhost"), Has("TLS/SSL error"));
}

TEST_P(TLS, OnlyVerifyingRefusesAServerWithoutIt)
{
    EXPECT_EQ(outcome(sandboxProfile(), preferred, "127.0.0.1"), "plain");
    EXPECT_THAT(outcome(sandboxProfile(), verifyIdentity, "127.0.0.1"), Has("SSL is required"));
}

INSTANTIATE_TEST_SUITE_P(Route, TLS, testing::Bool(), [](const auto &route) { return route.param ? "Tunnel" : "Direct"; });

} // namespace tovra::test
