#include "TovraCore/Backup/LegacyMigration.h"

#include "TovraCore/Backup/Scheduler.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace tovra;
using namespace testing;

namespace {

void write(const QString &path, const QByteArray &content)
{
    Files::makeFolder(QFileInfo(path).path());
    Files::writeAtomically(path, content);
}

} // namespace

TEST(LegacyMigration, TakesOverWhatIsMissingOnce)
{
    // Outside the sandbox this would be the user's own keyring.
    test::sandboxVariable("TOVRA_TEST_PORT");
    const QTemporaryDir home;
    const test::ScopedVariable data("XDG_DATA_HOME", home.path()), configuration("XDG_CONFIG_HOME", home.path());
    const test::FakeProgram systemctl("systemctl");
    const BackupJob job{.schedule = {Schedule::Daily{}}};
    write(home.filePath("Dorv/jobs.json"), JSON::pretty(QJsonArray{job.toJSON()}));
    write(home.filePath("Dorv/logs/a.log"), "old");
    write(home.filePath("Dorv/known_hosts"), "old");
    write(TovraPaths::sshKnownHosts(), "new");

    // A data folder that the environment chose is not the user's own.
    EXPECT_FALSE(LegacyMigration::runIfNeeded("/bin/true").value().copiedFolder);
    Settings::shared().remove("migratedFilesFromDorv.v1");
    const test::ScopedVariable ownFolder("TOVRA_HOME", std::nullopt);

    write(home.filePath("app.dorv.app/settings.json"), R"({"appearance": "dark", "accentColor": "red"})");
    Settings::shared().setValue("accentColor", "blue");
    const QString onlyOld = uuidText(QUuid::createUuid()), both = uuidText(QUuid::createUuid());
    Keychain::setPassword("old", "app.dorv.cloud", onlyOld);
    Keychain::setPassword("old", "app.dorv.ssh", both);
    Keychain::setPassword("new", "app.tovra.ssh", both);
    write(Agents::folder() + "/app.dorv.backup.1.timer", "");
    write(Agents::folder() + "/stranger.timer", "");

    // The keyring is shared with the tests that run beside it, whose migrations take over the old secrets they find
    // there, these too; so what counts is where the secrets end up, below.
    const auto report = LegacyMigration::runIfNeeded("/bin/true");
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (LegacyMigration::Report{true, 1, 0, 1}));
    EXPECT_TRUE(LegacyMigration::copySecretsIfNeeded());
    EXPECT_EQ(Files::read(TovraPaths::logs() + "/a.log"), "old");
    EXPECT_EQ(Files::read(TovraPaths::sshKnownHosts()), "new");
    EXPECT_EQ(Settings::shared().value("appearance").toString(), "dark");
    EXPECT_EQ(Settings::shared().value("accentColor").toString(), "blue");
    EXPECT_EQ(Keychain::password("app.tovra.cloud", onlyOld), "old");
    EXPECT_EQ(Keychain::password("app.tovra.ssh", both), "new");
    EXPECT_THAT(Agents::labels(), ElementsAre(Scheduler::label(job), "stranger"));
    EXPECT_THAT(systemctl.calls(), Contains("--user disable --now app.dorv.backup.1.timer"));
    EXPECT_TRUE(QFile::exists(home.filePath("Dorv/jobs.json")));

    EXPECT_EQ(LegacyMigration::runIfNeeded("/bin/true"), std::nullopt);
    EXPECT_EQ(LegacyMigration::copySecretsIfNeeded(), std::nullopt);

    // An old schedule stays until its job's new one is in place. (In this test, since the keyring is shared with the
    // tests that run beside it, and every migration takes over the old secrets it finds there.)
    Settings::shared().remove("migratedFromDorv.v1");
    Settings::shared().remove("migratedFilesFromDorv.v1");
    const test::FakeProgram refusing("systemctl", "exit 1");
    const QString old = "app.dorv.backup." + uuidFileName(job.id);
    write(Agents::folder() + '/' + old + ".timer", "");
    write(Agents::folder() + "/app.dorv.backup.gone.timer", "");
    EXPECT_EQ(LegacyMigration::runIfNeeded("/bin/true").value().agents, 1);
    EXPECT_THAT(Agents::labels(), Contains(old));
    EXPECT_THAT(Agents::labels(), Not(Contains("app.dorv.backup.gone")));
}

/// A first start killed while it copies the old data folder leaves nothing half copied: the next copies it whole.
TEST(LegacyMigration, AFolderWhoseCopyWasCutShortIsCopiedWholeNextTime)
{
    const QTemporaryDir home;
    const test::ScopedVariable data("XDG_DATA_HOME", home.path()), configuration("XDG_CONFIG_HOME", home.path()),
        ownFolder("TOVRA_HOME", std::nullopt);
    const test::FakeProgram systemctl("systemctl");
    constexpr int logs = 5000;
    Files::makeFolder(home.filePath("Dorv/logs"));
    for (int i = 0; i < logs; ++i) {
        QFile log(home.filePath("Dorv/logs/%1.log").arg(i));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly) && log.write("old") == 3);
    }
    write(home.filePath("Dorv/connections.json"), "[]");
    Settings::shared().remove("migratedFromDorv.v1");

    const pid_t starting = fork();
    if (starting == 0) {
        LegacyMigration::runIfNeeded("/bin/true");
        _exit(0);
    }
    ASSERT_TRUE(test::eventually([] { return QFileInfo::exists(TovraPaths::root()); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(starting, SIGKILL);
    waitpid(starting, nullptr, 0);

    Settings::shared().reload();
    EXPECT_TRUE(LegacyMigration::runIfNeeded("/bin/true").value().copiedFolder);
    EXPECT_EQ(QDir(TovraPaths::child("logs")).entryList(QDir::Files).size(), logs);
    EXPECT_EQ(Files::read(TovraPaths::child("connections.json")), "[]");
}

/// A keyring that can't be asked at the first start would leave every old secret behind for good: the migration
/// doesn't count as done, and the next start takes them over.
TEST(LegacyMigration, AKeyringThatCantBeAskedIsAskedAgainNextStart)
{
    test::sandboxVariable("TOVRA_TEST_PORT");
    const QTemporaryDir home;
    const test::ScopedVariable data("XDG_DATA_HOME", home.path()), configuration("XDG_CONFIG_HOME", home.path());
    const test::FakeProgram systemctl("systemctl");
    Settings::shared().remove("migratedFromDorv.v1");
    {
        const test::ScopedVariable noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
        ASSERT_TRUE(LegacyMigration::copySecretsIfNeeded());
        EXPECT_TRUE(LegacyMigration::copySecretsIfNeeded());
    }
    const QString account = uuidText(QUuid::createUuid());
    Keychain::setPassword("old", "app.dorv.mysql", account);
    EXPECT_GE(LegacyMigration::copySecretsIfNeeded().value(), 1);
    EXPECT_EQ(Keychain::password("app.tovra.mysql", account), "old");
    EXPECT_EQ(LegacyMigration::copySecretsIfNeeded(), std::nullopt);
    Keychain::remove("app.dorv.mysql", account);
    Keychain::remove("app.tovra.mysql", account);
}
