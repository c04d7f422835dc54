#include "Tovra/Connections/ConnectionLook.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/Paths.h"
#include "tests/support/SSHServer.h"
#include "tests/support/widgets/AppWindow.h"

#include <QClipboard>

namespace tovra::test {
namespace {

using enum ConnectionEnvironment;
using State = ConnectionSession::State;

void paste(QWidget *field, const QString &text)
{
    QGuiApplication::clipboard()->setText(text);
    fill(field, {});
    press("⌘V");
}

QPointer<Sheet> openManager()
{
    press("⌥⌘C");
    return awaitSheet();
}

/// A data folder as someone with a few projects has it.
struct Portfolio
{
    ConnectionProject acme{.name = "Acme", .color = ColorTag::purple};
    ConnectionProfile live{.name = "Shop production",
                           .host = "db.acme.example",
                           .user = "app",
                           .defaultSchema = "shop",
                           .environment = production,
                           .readOnly = true,
                           .ssh = {true, "bastion.acme.example", 22, "deploy", SSHConfig::Auth::key, "~/.ssh/acme"},
                           .projectID = acme.id};
    ConnectionProfile stage{.name = "Shop staging",
                            .host = "staging.acme.example",
                            .user = "app",
                            .environment = staging,
                            .projectID = acme.id};
    ConnectionProfile laptop{.name = "Laptop", .defaultSchema = "blog", .environment = local};
    ConnectionProfile old{.name = "Old blog", .host = "10.0.0.7", .enabled = false};

    Portfolio()
    {
        ConnectionProject::store().save({acme});
        Stores::connections().save({live, stage, laptop, old});
        Stores::jobs().save({{.name = "Nightly", .connectionID = live.id}});
    }
};

TEST(ConnectionManager, AFirstStartGoesFromAPastedURLToAWorkspaceThatComesBack)
{
    TestDatabase first, second("CREATE TABLE orders (id INT PRIMARY KEY)");
    const QString password = sandboxVariable("TOVRA_TEST_PASSWORD");
    AppWindow app;
    QPointer<Sheet> manager = awaitSheet();
    snapshot(manager, "first-start");

    paste(focused(), "https://example.com");
    EXPECT_THAT(visibleText(manager), Has("starts with mysql://"));
    paste(find(manager, "url"), QString("mysql://%1:%2@127.0.0.1:%3/%4")
                                    .arg(first.profile().user, QUrl::toPercentEncoding(password, {}, "aeiou"),
                                         QString::number(first.profile().port), first.name()));
    EXPECT_EQ(find<QLineEdit>(manager, "url")->text(), "");
    // Unnamed, it is called after its login.
    EXPECT_EQ(find<QLineEdit>(manager, "name")->text(), first.profile().user + "@127.0.0.1");
    fill(find(manager, "name"), "Shop");
    click(manager, "Test");
    ASSERT_TRUE(shows(manager, "Connected to MariaDB 1"));
    EXPECT_TRUE(app.model().connections().empty());

    click(manager, "Save");
    click(manager, "Connect");
    app.awaitConnected();
    EXPECT_EQ(app.session().schema(), first.name());
    app.session().open(WorkspaceTab::table(second.name(), "orders"), true);
    press("⌥⌘P");
    ASSERT_TRUE(eventually([&] { return app.session().catalog().isLoaded(second.name()); }));

    app.restart();
    app.awaitConnected();
    EXPECT_EQ(app.tabTitles(), QStringList{"orders"});
    EXPECT_THAT(visibleText(find(app.window(), "statusBar")),
                testing::AllOf(Has("Shop"), Has(second.name()), Has("MariaDB")));
    EXPECT_FALSE(topSheet());
    EXPECT_EQ(filesContaining(TovraPaths::root(), password.toUtf8()), QStringList());
}

TEST(ConnectionManager, AToastOverTheSheetLeavesItsButtonsClear)
{
    TestDatabase database;
    Settings::shared().set(Preferences::appTextScale, 1.3);
    AppWindow app(database.profile(), {960, 600});
    QPointer<Sheet> manager = openManager();
    fill(find(manager, "password"), "wrong");
    click(manager, "Test");
    EXPECT_TRUE(shows(manager, "Access denied"));
    const Banner *outcome = find<Banner>(manager, "outcome");
    app.model().showError("Couldn't reach the keyring: a long message that takes the width of a sheet");
    settle();
    auto *toast = findVisible<ToastView>(manager);
    ASSERT_TRUE(toast);
    snapshot(manager, "manager-toast");
    EXPECT_EQ(buttonsUnderToast(manager), QStringList());
    // Its shadow may fall on them.
    const QRect covered = QRect(toast->mapTo(manager, QPoint()), toast->size()).adjusted(12, 12, -12, -12);
    EXPECT_FALSE(covered.intersects(QRect(outcome->mapTo(manager, QPoint()), outcome->size())));
}

TEST(ConnectionManager, AURLThatAsksForTLSNeverLeavesItToChance)
{
    AppWindow app;
    QPointer<Sheet> manager = awaitSheet();
    auto *tls = find<SegmentedControl>(manager, "tls");
    tls->setCurrentIndex(int(ConnectionProfile::TLSMode::disabled));
    paste(find(manager, "url"), "mysql://app@db.example.com/shop?ssl-mode=REQUIRED");
    EXPECT_EQ(tls->currentIndex(), int(ConnectionProfile::TLSMode::verifyIdentity));
    EXPECT_THAT(visibleText(manager), Has("TLS is set to Verify certificate"));
    snapshot(manager, "url-asks-for-tls");

    paste(find(manager, "url"), "mysql://app@db.example.com/shop?ssl-mode=PREFERRED");
    EXPECT_EQ(tls->currentIndex(), int(ConnectionProfile::TLSMode::preferred));
    EXPECT_THAT(visibleText(manager), testing::Not(Has("Verify certificate:")));
}

TEST(ConnectionManager, SaysWhatEachTLSModeKeepsThePasswordFrom)
{
    AppWindow app;
    QPointer<Sheet> manager = awaitSheet();
    auto *tls = find<SegmentedControl>(manager, "tls");
    const struct
    {
        ConnectionProfile::TLSMode mode;
        const char *says;
    } cases[] = {
        {ConnectionProfile::TLSMode::preferred, "Only Verify certificate keeps the password from it."},
        {ConnectionProfile::TLSMode::disabled, "Nothing is encrypted"},
        {ConnectionProfile::TLSMode::verifyIdentity, "certificate is trusted and names this host"},
    };
    EXPECT_EQ(tls->currentIndex(), int(ConnectionProfile::TLSMode::preferred)) << "the default";
    EXPECT_THAT(visibleText(manager), Has(cases[0].says));
    snapshot(manager, "tls-preferred");
    for (const auto &row : cases) {
        click(tls, tls->segmentRect(int(row.mode)).center());
        EXPECT_THAT(visibleText(manager), Has(row.says)) << int(row.mode);
    }
}

TEST(ConnectionManager, ThePreferredNoteFitsTheSmallestWindow)
{
    Settings::shared().set(Preferences::appTextScale, 1.3);
    AppWindow app(QSize(960, 600));
    QPointer<Sheet> manager = awaitSheet();
    EXPECT_TRUE(shows(manager, "Only Verify certificate keeps the password from it."));
    snapshot(manager, "tls-preferred-small");
    EXPECT_THAT(cutLabels(manager), testing::IsEmpty());
    Settings::shared().set(Preferences::appTextScale, 1.0);
}

TEST(ConnectionManager, TestsTheTypedPasswordAndKeepsTheStoredOneUntilSaved)
{
    TestDatabase database;
    AppWindow app(database.profile());
    QPointer<Sheet> manager = openManager();
    auto *password = find<QLineEdit>(manager, "password");
    ASSERT_TRUE(eventually([&] { return password->placeholderText() == "Stored in the keyring"; }));

    fill(password, "wrong");
    click(manager, "Test");
    EXPECT_TRUE(shows(manager, "Access denied"));
    fill(password, {});
    EXPECT_FALSE(findVisible(manager, "outcome"));
    click(manager, "Test");
    EXPECT_TRUE(shows(manager, "Connected to"));

    fill(find(manager, "name"), "Renamed");
    press("⌘S");
    EXPECT_EQ(Stores::connections().load().at(0).name, "Renamed");
    app.awaitConnected();
}

TEST(ConnectionManager, AnOpenTunnelDoesNotHideAWrongPassphraseFromTheTest)
{
    const SSHServer bastion;
    ConnectionProfile profile = sandboxProfile();
    profile.ssh = bastion.config();
    SSHConfig::setSecret(SSHServer::passphrase, profile.id);
    AppWindow app(profile);
    QPointer<Sheet> manager = openManager();

    fill(find(manager, "sshSecret"), "wrong");
    click(manager, "Test");
    EXPECT_TRUE(shows(manager, "was refused"));
    fill(find(manager, "sshSecret"), SSHServer::passphrase);
    click(manager, "Test");
    EXPECT_TRUE(shows(manager, "Connected to"));
    snapshot(manager, "manager-tested");
    EXPECT_EQ(app.session().state(), State::connected);
}

TEST(ConnectionManager, SavesEveryField)
{
    const Portfolio saved;
    AppWindow app;
    QPointer<Sheet> manager = openManager();
    click(manager, "New Connection");
    for (const auto &[field, text] : {std::pair{"name", " Reports "},
                                      {"host", "[::1]"},
                                      {"port", "3310"},
                                      {"user", "ro"},
                                      {"password", " p w "},
                                      {"database", "sales"}})
        fill(find(manager, field), text);
    for (const auto &[field, item] : {std::pair{"tls", "Verify certificate"},
                                      {"environment", "Staging"},
                                      {"location", "Online"},
                                      {"project", "Acme"}})
        pick(find(manager, field), item);
    auto *colors = find<Swatches>(manager, "color");
    click(colors, colors->swatchRect(int(ColorTag::pink)).center());
    for (const char *control : {"Read-only", "Safe mode", "Active", "Connect over SSH"})
        click(manager, control);

    click(manager, "Save");
    EXPECT_THAT(visibleText(manager), Has("Enter the SSH host"));
    pick(find(manager, "sshAuth"), "Private key");
    for (const auto &[field, text] : {std::pair{"sshHost", "jump"},
                                      {"sshPort", "2222"},
                                      {"sshUser", "me"},
                                      {"sshKey", "~/key"},
                                      {"sshSecret", "phrase"}})
        fill(find(manager, field), text);
    EXPECT_THAT(visibleText(manager), Has("Passphrase"));
    click(manager, "Save");

    const ConnectionProfile stored = Stores::connections().load().at(4);
    const ConnectionProfile expected{stored.id,
                                     "Reports",
                                     "::1",
                                     3310,
                                     "ro",
                                     "sales",
                                     ConnectionProfile::TLSMode::verifyIdentity,
                                     ColorTag::pink,
                                     staging,
                                     ConnectionLocation::online,
                                     false,
                                     false,
                                     true,
                                     {true, "jump", 2222, "me", SSHConfig::Auth::key, "~/key"},
                                     saved.acme.id};
    EXPECT_EQ(stored.toJSON(), expected.toJSON());
    EXPECT_EQ(Keychain::password(stored.id), " p w ");
    EXPECT_EQ(SSHConfig::secret(stored.id), "phrase");
    EXPECT_FALSE(button(manager, "Connect")->isEnabled());
}

TEST(ConnectionManager, AsksBeforeDroppingEdits)
{
    const Portfolio saved;
    AppWindow app;
    QPointer<Sheet> manager = openManager();
    auto *list = find<RowList>(manager, "connections");
    EXPECT_THAT(visibleText(find(manager, "jobs")), Has("Nightly"));
    snapshot(manager, "manager");
    find<ScrollArea>(manager)->ensureVisible(0, 5000);
    snapshot(manager, "manager-end");

    fill(find(manager, "host"), "elsewhere");
    clickRow(list, "Laptop");
    snapshot(manager, "manager-discard");
    click(topSheet(), "Cancel");
    EXPECT_EQ(list->row(list->currentRow()).title, "Shop production");
    EXPECT_EQ(find<QLineEdit>(manager, "host")->text(), "elsewhere");

    press("Esc");
    click(topSheet(), "Discard");
    EXPECT_FALSE(topSheet());
    EXPECT_TRUE(app.model().connection(saved.live.id) == saved.live);
}

TEST(ConnectionManager, DuplicatesWithSecretsAndDeletesAfterAsking)
{
    const ConnectionProfile original = sandboxProfile();
    AppWindow app(original);
    QPointer<Sheet> manager = openManager();
    auto *list = find<RowList>(manager, "connections");
    click(manager, "Duplicate");
    ASSERT_TRUE(shows(manager, "Sandbox copy"));

    choose(contextMenu(list, rowPoint(list, "Sandbox")), {"Delete…"});
    click(topSheet(), "Delete");
    EXPECT_EQ(rowTitles(list), QStringList{"Sandbox copy"});
    EXPECT_EQ(Keychain::password(original.id).value_or(QString()), "");
    EXPECT_TRUE(findVisible(app.window(), "welcome"));

    doubleClick(list, rowPoint(list, "Sandbox copy"));
    app.awaitConnected();
}

TEST(ConnectionManager, FilesConnectionsInProjects)
{
    const Portfolio saved;
    AppWindow app;
    QPointer<Sheet> manager = openManager();
    auto *list = find<RowList>(manager, "connections");
    const auto command = [&](const QString &row, const QStringList &path) {
        choose(contextMenu(list, rowPoint(list, row)), path);
    };

    clickRow(list, "Laptop");
    fill(find(manager, "user"), "me");
    command("Laptop", {"Move to Project", "New Project…"});
    type("Side\n");
    command("Side", {"Rename…"});
    type("R&D\n");
    command("R&D", {"Colour", "Orange"});
    click(manager, "Save");
    const ConnectionProject side = ConnectionProject::store().load().at(1);
    EXPECT_TRUE(side.name == "R&D" && side.color == ColorTag::orange);
    EXPECT_EQ(app.model().connection(saved.laptop.id)->projectID, side.id);
    EXPECT_EQ(app.model().connection(saved.laptop.id)->user, "me");

    clickRow(list, "Acme");
    EXPECT_EQ(rowTitles(list), (QStringList{"Acme", "R&D", "Laptop", "No project", "Old blog"}));
    click(manager, "Projects");
    choose(openMenu(), {"Acme", "Delete Project…"});
    click(topSheet(), "Delete");
    EXPECT_EQ(rowTitles(list),
              (QStringList{"R&D", "Laptop", "No project", "Shop production", "Shop staging", "Old blog"}));
}

TEST(Welcome, ShowsTheActiveConnectionsByProjectAndOpensOne)
{
    const Portfolio saved;
    AppWindow app;
    app.model().save(sandboxProfile());
    QWidget *welcome = find(app.window(), "welcome");
    snapshot(welcome, "welcome");
    EXPECT_FALSE(topSheet());
    EXPECT_THAT(visibleText(welcome),
                testing::AllOf(Has("Shop staging"), Has("Laptop"), testing::Not(Has("Old blog"))));

    click(welcome, "Acme");
    EXPECT_THAT(visibleText(welcome), testing::Not(Has("Shop staging")));
    click(welcome, "Acme");
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app.window()->resize(960, 600);
    snapshot(welcome, "welcome-small");
    QPointer<Sheet> manager = openManager();
    app.model().showError("Couldn't store the secret");
    EXPECT_THAT(visibleText(manager), Has("Couldn't store the secret"));
    snapshot(manager, "manager-small");
    press("Esc");

    click(welcome, "Sandbox");
    app.awaitConnected();
    EXPECT_TRUE(findVisible(app.window(), "workspace"));
}

TEST(ConnectionSwitcher, SwitchesDisconnectsAndReconnects)
{
    TestDatabase one, two;
    AppWindow app(one.profile());
    ConnectionProfile other = two.profile();
    other.name = "Warehouse";
    other.environment = production;
    other.projectID = app.model().addProject("Acme").id;
    app.model().save(other);

    press("⇧⌘K");
    snapshot(app.window(), "switcher");
    type("ware\n");
    app.awaitConnected();
    EXPECT_EQ(app.session().profile().id, other.id);

    click(app.window(), "switchConnection");
    click(topPopover(), "Disconnect");
    EXPECT_THAT(visibleText(find(app.window(), "connectionState")), Has("Disconnected"));
    EXPECT_EQ(app.model().existingSession(one.profile().id)->state(), State::connected);
    snapshot(app.window(), "disconnected");

    press("⇧⌘K");
    click(topPopover(), "Reconnect");
    app.awaitConnected();
}

TEST(ConnectionLook, InitialsComeFromTheFirstTwoWords)
{
    for (const auto &[name, expected] :
         {std::pair{"prod-db main", "PD"}, {"42", "4"}, {"", "AD"}, {"élan_𝒳", "É𝒳"}, {"--", ""}})
        EXPECT_EQ(initials({.name = name, .host = "db1", .user = "admin"}), expected) << name;
}

} // namespace
} // namespace tovra::test
