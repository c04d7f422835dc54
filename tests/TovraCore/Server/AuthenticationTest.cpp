#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/Files.h"
#include "tests/support/Certificate.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {

namespace {

using enum ConnectionProfile::TLSMode;
using namespace std::chrono_literals;

constexpr auto password = "Open-Sesame-4417";

/// How the client meets the server.
enum class Route {
    off,        ///< TLS disabled in the profile; the server offers it
    plain,      ///< "Preferred", and the server offers no TLS
    unverified, ///< "Preferred", and the server's certificate is trusted by nobody
    verified,   ///< "Verify certificate", with the server's certificate trusted
};

/// What a server that asks for a login plugin learns, and what the client says.
struct Conversation
{
    QString error;
    QStringList steps; ///< "<step> <hex>", as the server printed them

    /// Whether the password, or its RSA-wrapped form, reached the server's socket.
    bool revealsPassword() const
    {
        return std::ranges::any_of(steps, [](const QString &step) {
            return QByteArray::fromHex(step.section(' ', 1).toLatin1()).contains(password);
        });
    }
    bool hasStep(const QString &name) const
    {
        return std::ranges::any_of(steps, [&](const QString &step) { return step.startsWith(name + ' '); });
    }
};

class Login : public testing::Test
{
protected:
    Conversation converse(const QString &greets, const QString &switches, Route route)
    {
        const bool offersTLS = route != Route::plain;
        ChildProcess server({"/usr/bin/python3",
                             {sourcePath("tests/TovraCore/Server/login_server.py"), greets, switches,
                              offersTLS ? "offer" : "none", m_certificate, password}});
        QByteArray output;
        const auto printed = [&](const QByteArray &ending) {
            server.readFor(10ms, [&](QByteArrayView bytes) { output += bytes; });
            return output.endsWith(ending);
        };
        EXPECT_TRUE(eventually([&] { return printed("\n"); }));

        ConnectionProfile profile = sandboxProfile();
        profile.port = std::exchange(output, {}).trimmed().toInt();
        profile.host = route == Route::verified ? "localhost" : "127.0.0.1";
        profile.tls = route == Route::off ? disabled : route == Route::verified ? verifyIdentity : preferred;
        const ScopedVariable trust("SSL_CERT_FILE",
                                   route == Route::verified ? std::optional(m_certificate) : std::nullopt);
        Conversation conversation{.error = errorOf([&] { MySQLClient::connect(profile, QString(password)); })};
        EXPECT_TRUE(eventually([&] { return printed("end\n"); })) << output.toStdString();
        conversation.steps = QString::fromLatin1(output).split('\n', Qt::SkipEmptyParts);
        return conversation;
    }

private:
    QTemporaryDir m_folder;
    const QString m_certificate = throwAwayCertificate(m_folder.path());
};

} // namespace

TEST_F(Login, SendsThePasswordOnlyWhereTheRulesAllow)
{
    using enum Route;
    constexpr auto none = "none", accepted = "Access denied by the test server",
                   verifyFirst = "choose \"Verify certificate\"", notEncrypted = "this connection isn't encrypted",
                   oldScramble = "The server asked to log in with mysql_old_password, whose answer can be cracked";
    struct Case
    {
        const char *greets, *switches;
        Route route;
        const char *says;
        bool reveals;
    };
    const Case cases[] = {
        // A clear-text password only to a server whose certificate was verified.
        {"mysql_clear_password", none, off, verifyFirst, false},
        {"mysql_clear_password", none, plain, verifyFirst, false},
        {"mysql_clear_password", none, unverified, verifyFirst, false},
        {"mysql_clear_password", none, verified, accepted, true},
        {"mysql_native_password", "mysql_clear_password", off, verifyFirst, false},
        {"mysql_native_password", "mysql_clear_password", plain, verifyFirst, false},
        {"mysql_native_password", "mysql_clear_password", unverified, verifyFirst, false},
        {"mysql_native_password", "mysql_clear_password", verified, accepted, true},
        {"dialog", none, plain, verifyFirst, false},
        {"dialog", none, unverified, verifyFirst, false},
        {"mysql_native_password", "dialog", off, verifyFirst, false},
        {"mysql_native_password", "dialog", plain, verifyFirst, false},
        {"mysql_native_password", "dialog", unverified, verifyFirst, false},
        {"mysql_native_password", "dialog", verified, accepted, true},
        // The SHA-2 plugins: the password itself only inside TLS, never wrapped in the server's own RSA key.
        {"caching_sha2_password", none, off, notEncrypted, false},
        {"caching_sha2_password", none, plain, notEncrypted, false},
        {"caching_sha2_password", none, unverified, accepted, true},
        {"caching_sha2_password", none, verified, accepted, true},
        {"mysql_native_password", "caching_sha2_password", off, notEncrypted, false},
        {"mysql_native_password", "caching_sha2_password", plain, notEncrypted, false},
        {"mysql_native_password", "caching_sha2_password", unverified, accepted, true},
        {"sha256_password", none, off, notEncrypted, false},
        {"sha256_password", none, plain, notEncrypted, false},
        {"sha256_password", none, unverified, accepted, true},
        {"mysql_native_password", "sha256_password", plain, notEncrypted, false},
        {"mysql_native_password", "sha256_password", verified, accepted, true},
        // Scrambles and signatures are of no use to whoever receives them.
        {"mysql_native_password", none, plain, accepted, false},
        {"caching_sha2_password", "mysql_native_password", plain, accepted, false},
        {"mysql_native_password", "client_ed25519", plain, accepted, false},
        {"caching_sha2_password", "fast", plain, "", false}, // let in by the scramble alone
        // Never: a crackable scramble, or a plugin nobody vetted; the refusal names the method asked for, whole.
        {"mysql_old_password", none, plain, oldScramble, false},
        {"mysql_native_password", "mysql_old_password", plain, oldScramble, false},
        {"mysql_native_password", "mysql_old_password", verified, oldScramble, false},
        {"mysql_native_password", "bare", plain, oldScramble, false},
        {"caching_sha2_password", "mysql_old_password", unverified, oldScramble, false},
        {"caching_sha2_password", "auth_gssapi_client", verified, "with auth_gssapi_client, which Tovra doesn't use",
         false},
        {"mysql_native_password", "auth_gssapi_client", verified, "with auth_gssapi_client, which Tovra doesn't use",
         false},
        {"mysql_native_password", "authentication_kerberos_client", plain,
         "with authentication_kerberos_client, which Tovra doesn't use", false},
        {"auth_gssapi_client", none, plain, "with auth_gssapi_client, which Tovra doesn't use", false},
    };
    for (const Case &row : cases) {
        const Conversation conversation = converse(row.greets, row.switches, row.route);
        const QString label = QString("%1 → %2, route %3").arg(row.greets, row.switches).arg(int(row.route));
        if (*row.says == '\0')
            EXPECT_EQ(conversation.error, "") << label;
        else
            EXPECT_THAT(conversation.error, Has(row.says)) << label;
        EXPECT_EQ(conversation.revealsPassword(), row.reveals) << label << '\n'
                                                               << conversation.steps.join('\n').toStdString();
        if (row.says != accepted && row.says != notEncrypted && QString(row.switches) != none) {
            EXPECT_FALSE(conversation.hasStep("switch")) << label << ": answered a switch it refused";
        }
        if (row.route == off || row.route == plain) {
            EXPECT_FALSE(conversation.hasStep("encrypted")) << label << ": took the server's key without TLS";
        }
    }
}

TEST(LoginOnTheRealServer, StillAcceptsPasswordsAndNone)
{
    TestDatabase database;
    const QString user = uniqueName("login");
    ConnectionProfile profile = sandboxProfile();
    profile.user = user;
    for (const QString &secret : {QString(password), QString()}) {
        database.run("CREATE OR REPLACE USER '" + user + "'@'%' IDENTIFIED BY '" + secret + "'");
        for (const auto mode : {disabled, preferred}) {
            profile.tls = mode;
            EXPECT_EQ(MySQLClient::connect(profile, secret)->scalar("SELECT CURRENT_USER()"), user + "@%") << secret;
        }
    }
    database.run("DROP USER '" + user + "'@'%'");
}

} // namespace tovra::test
