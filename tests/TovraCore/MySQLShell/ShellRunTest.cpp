#include "TovraCore/MySQLShell/ShellRun.h"

#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/MySQLShell/ShellProcess.h"
#include "TovraCore/MySQLShell/ShellScript.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/Certificate.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/SSHServer.h"
#include "tests/support/Test.h"

using namespace tovra;
using namespace testing;
using test::Has;

TEST(MySQLShell, TakesTheFirstCandidateThatCanRunHere)
{
    const QString standIn = QFileInfo(test::sandboxVariable("TOVRA_MYSQLSH")).canonicalFilePath();
    const QTemporaryDir folder;
    const QString link = folder.filePath("link"), foreign = folder.filePath("foreign");
    QFile::link("/bin/true", link);
    QByteArray program = Files::read("/bin/true");
    program[18] = char(~program[18]);
    Files::writeAtomically(foreign, program, Files::Access::ownerExecutable);

    const std::pair<QString, QString> cases[] = {{link, QFileInfo("/bin/true").canonicalFilePath()},
                                                 {"", standIn},
                                                 {folder.path(), standIn},
                                                 {foreign, standIn}};
    for (const auto &[setting, found] : cases) {
        Settings::shared().set(MySQLShell::pathSetting, setting);
        EXPECT_EQ(MySQLShell::locate(), found) << setting;
    }

    const test::ScopedVariable noShell("TOVRA_MYSQLSH", std::nullopt);
    EXPECT_THAT(test::errorOf(MySQLShell::locate), Has(foreign + " is built for another processor"));
    EXPECT_EQ(MySQLShell::version(), std::nullopt);
}

TEST(ShellRun, HandsThePasswordOverOnStandardInputOnly)
{
    const test::FakeShell shell(R"(stat -c %a "$script"; echo "$MYSQLSH_TERM_COLOR_MODE $EXTRA" >&2
        cat >"$here/input$call"; printf TOVRA_RESULT_OK)");
    const ShellRun::Result result = ShellRun{"x", test::sandboxProfile(), "name", {{"EXTRA", "extra"}}}.run({}, {});
    EXPECT_TRUE(result.succeeded);
    EXPECT_EQ(result.logPath, TovraPaths::logs() + "/name.log");
    EXPECT_EQ(Files::read(result.logPath), "600\nnocolor extra\nTOVRA_RESULT_OK");
    EXPECT_EQ(QString(Files::read(shell.file("input1"))), test::sandboxVariable("TOVRA_TEST_PASSWORD") + '\n');
    EXPECT_THAT(shell.calls()[0].toStdString(),
                MatchesRegex("--uri mysql://tovra@127.0.0.1:[0-9]+ --js --quiet-start=2 --save-passwords=never "
                             "--log-level=4 --ssl-mode=PREFERRED --passwords-from-stdin --file /.*[.]js"));

    ShellRun{"x", {.tls = ConnectionProfile::TLSMode::verifyIdentity}, "name"}.run({}, {});
    EXPECT_THAT(shell.calls()[1], Has("--ssl-mode=VERIFY_IDENTITY --no-password"));
    EXPECT_EQ(Files::read(shell.file("input2")), "");
    EXPECT_THAT(test::entries(TovraPaths::scripts()), IsEmpty());

    const ConnectionProfile tunnelled{.tls = ConnectionProfile::TLSMode::verifyIdentity, .ssh = {true, "bastion"}};
    EXPECT_THAT(ShellProcess::arguments({}, "", tunnelled, "", false), Contains("--ssl-mode=VERIFY_CA"));
}

TEST(ShellRun, ThroughATunnelTheCertificateMustBeTheHostsBeforeTheShellStarts)
{
    const QTemporaryDir folder;
    const QString certificate = test::throwAwayCertificate(folder.path());
    const test::PrivateServer server({"--ssl-cert=" + certificate, "--ssl-key=" + certificate});
    const test::SSHServer sshd;
    const test::ScopedVariable trust("SSL_CERT_FILE", certificate);
    const test::FakeShell shell("printf TOVRA_RESULT_OK");

    ConnectionProfile profile = server.profile();
    profile.tls = ConnectionProfile::TLSMode::verifyIdentity;
    profile.ssh = sshd.config();
    SSHConfig::setSecret(test::SSHServer::passphrase, profile.id);
    profile.host = "127.0.0.1"; // not the name on the certificate
    EXPECT_THAT(test::errorOf([&] { ShellRun{"x", profile, "wrong"}.run({}, {}); }), Has("TLS/SSL error"));
    EXPECT_THAT(shell.calls(), IsEmpty());

    profile.host = "localhost";
    EXPECT_TRUE((ShellRun{"x", profile, "right"}.run({}, {}).succeeded));
    ASSERT_EQ(shell.calls().size(), 1);
    EXPECT_THAT(shell.calls()[0], Has("--ssl-mode=VERIFY_CA"));
}

TEST(ShellRun, SuccessNeedsBothTheMarkerAndTheExitCode)
{
    for (const char *script : {"exit 0", "echo TOVRA_RESULT_OK; exit 3", "echo TOVRA_RESULT_OK; kill -9 $$"}) {
        const test::FakeShell shell(script);
        EXPECT_FALSE((ShellRun{"x", {}, "log"}.run({}, {}).succeeded)) << script;
    }
}

TEST(ShellRun, AStopInterruptsTheShellAndIsNeverASuccess)
{
    const test::FakeShell shell(
        "trap 'echo TOVRA_RESULT_OK; exit 0' INT; echo Running data dump; while sleep 0.05; do :; done");
    std::stop_source stop;
    const auto run = [&] {
        ShellRun{"x", {}, "log"}.run(stop.get_token(), [&](const ShellProgress &) { stop.request_stop(); });
    };
    EXPECT_EQ(test::errorOf(run), "Cancelled.");
    EXPECT_THAT(Files::read(TovraPaths::logs() + "/log.log"), Has("TOVRA_RESULT_OK"));

    EXPECT_EQ(test::errorOf(run), "Cancelled.");
    EXPECT_EQ(shell.calls().size(), 1);
    EXPECT_THAT(test::entries(TovraPaths::scripts()), IsEmpty());
}

TEST(ShellRun, AProgressDisplayThatOnlyRepeatsItselfIsAStall)
{
    Settings::shared().set(MySQLShell::stallLimitSetting, 1);
    // Each says the same for three times the limit, then claims success.
    const std::pair<const char *, bool> cases[] = {
        {R"(echo "1 thds loading - 40% (2 rows / ~5 rows), 0.00 rows/s")", true},
        {R"(printf '\r40%% (2 rows / ~5 rows)')", true},
        {R"(printf 40%%; sleep 0.05; printf ' (2 rows)\n')", true},
        {R"(echo "$n rows loaded")", false},
    };
    for (const auto &[line, stalls] : cases) {
        const QString script = QString("for n in $(seq 30); do %1; sleep 0.1; done; echo TOVRA_RESULT_OK").arg(line);
        const test::FakeShell shell(script);
        const ShellRun::Result result = ShellRun{"x", {}, "log"}.run({}, {});
        EXPECT_EQ(result.succeeded, !stalls) << line;
        EXPECT_EQ(result.errorMessage.value_or("").startsWith(ShellRun::stalledMessage(std::chrono::seconds(1))),
                  stalls)
            << line;
    }
    Settings::shared().set(MySQLShell::stallLimitSetting, MySQLShell::stallLimitSetting.fallback());
}

// Otherwise a misspelt option would pass every test.
TEST(StandIn, RefusesWhatItDoesNotKnow)
{
    const QString script = ShellScript::dump({}, "/nowhere", {}, std::nullopt).replace("checksum", "checksums");
    EXPECT_EQ((ShellRun{script, test::sandboxProfile(), "log"}.run({}, {}).errorMessage), "Invalid options: checksums");
    EXPECT_THAT(runProcess({MySQLShell::locate(), {"--sql"}}).errors, Has("unknown option --sql"));
}
