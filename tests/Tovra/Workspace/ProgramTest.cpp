#include "Tovra/Model/PinnedTabRecord.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/Paths.h"
#include "tests/support/SSHServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

TEST(Program, ASignalEndsItThroughTheTerminationWork)
{
    const SSHServer bastion;
    TestDatabase database;
    ConnectionProfile profile = database.profile();
    profile.ssh = bastion.config();
    SSHConfig::setSecret(SSHServer::passphrase, profile.id);
    Stores::connections().save({profile});
    Settings::shared().set(Preferences::activeConnection, profile.id);
    const SettingKey<std::vector<PinnedTabRecord>> pins{"pinnedTabs." + uuidText(profile.id)};
    const auto connections = [&] {
        return database.value("SELECT COUNT(*) - 1 FROM information_schema.PROCESSLIST WHERE DB = DATABASE()");
    };

    for (const auto end : {&ChildProcess::interrupt, &ChildProcess::terminate}) {
        // Saving the pins drops the record that gives no tab.
        Settings::shared().set(pins, {{.kind = "query", .text = "SELECT 1"}, {.kind = "unknown"}});
        Settings::shared().remove("layout.window");
        ChildProcess program({buildPath("bin/Tovra")});
        ASSERT_TRUE(eventually([&] { return connections() == "1"; }));

        (program.*end)();
        QByteArray errors;
        EXPECT_EQ(program.readFor(60s, {}, [&](QByteArrayView text) { errors += text; }), 0) << errors.data();
        Settings::shared().reload();
        EXPECT_EQ(Settings::shared().get(pins).size(), 1);
        // Where the window was, as closing it keeps.
        EXPECT_TRUE(Settings::shared().contains("layout.window"));
        EXPECT_TRUE(eventually([&] { return connections() == "0"; }));
    }
}

TEST(Program, ANotificationLaunchNeedsNoDisplayAndTouchesNoData)
{
    const Command command{buildPath("bin/Tovra"), {"--tovra-notify", "Title", "Body"}, {{"QT_QPA_PLATFORM", "none"}}};
    EXPECT_EQ(runProcess(command).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(TovraPaths::root()));
}

} // namespace
} // namespace tovra::test
