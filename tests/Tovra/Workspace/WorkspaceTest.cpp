#include "Tovra/Kit/Label.h"
#include "Tovra/Model/ObjectDocument.h"
#include "Tovra/Workspace/TabButton.h"
#include "Tovra/Workspace/TabStrip.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/Certificate.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/widgets/AppWindow.h"

#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>

namespace tovra::test {
namespace {

using State = ConnectionSession::State;

constexpr auto threeTables = "CREATE TABLE customers (id INT PRIMARY KEY); CREATE TABLE orders (id INT PRIMARY KEY);"
                             "CREATE TABLE order_items (id INT PRIMARY KEY)";

QString scalar(ConnectionSession &session, const QString &sql)
{
    std::optional<QString> answer;
    const Task task = session.run(
        &session, {session.selectedQueryDoc()->schema()},
        [sql](MySQLClient &client) { return client.scalar(sql).value_or("NULL"); },
        [&](Outcome<QString> value) { answer = value ? *value : value.error(); });
    EXPECT_TRUE(eventually([&] { return answer.has_value(); }));
    return answer.value_or(QString());
}

class Workspace : public testing::Test
{
protected:
    void openTable(const QString &name, bool keep = true)
    {
        app.session().open(WorkspaceTab::table(database.name(), name), keep);
    }
    void tabCommand(const QString &tab, const QString &title) { choose(contextMenu(app.tab(tab)), {title}); }
    QString activeTitle()
    {
        const auto &buttons = find<TabStrip>(app.window())->buttons();
        const auto active = std::ranges::find_if(buttons, &TabButton::isActive);
        return active == buttons.end() ? QString() : (*active)->title();
    }

    TestDatabase database{threeTables};
    AppWindow app{database.profile()};
};

TEST(Connecting, TheStatusBarTellsAnEncryptedSessionFromAPlainOne)
{
    QTemporaryDir folder;
    const QString certificate = throwAwayCertificate(folder.path());
    const PrivateServer server({"--ssl-cert=" + certificate, "--ssl-key=" + certificate});
    TestDatabase database;

    ConnectionProfile encrypted = server.profile(), plain = database.profile(), exposed = database.profile();
    encrypted.name = "Encrypted";
    encrypted.environment = exposed.environment = ConnectionEnvironment::production;
    plain.name = "Plain";
    exposed.id = QUuid::createUuid();
    exposed.name = "Exposed";
    Keychain::setPassword(*Keychain::password(plain.id), exposed.id);
    for (ConnectionProfile *profile : {&encrypted, &plain, &exposed})
        profile->tls = ConnectionProfile::TLSMode::preferred;

    AppWindow app(encrypted, {960, 600});
    QWidget *bar = find(app.window(), "statusBar");
    auto *encryption = find<Label>(bar, "encryption");
    EXPECT_EQ(encryption->text(), "TLS");
    snapshot(app.window(), "status-encrypted");

    const std::pair<ConnectionProfile *, const char *> plainOnes[] = {
        {&plain, "The connection to the server is not encrypted."},
        {&exposed, "This Production connection is not encrypted."},
    };
    for (const auto &[profile, says] : plainOnes) {
        app.open(*profile);
        EXPECT_EQ(encryption->text(), "Not encrypted") << profile->name;
        EXPECT_THAT(encryption->toolTip(), Has(says));
    }
    EXPECT_THAT(encryption->toolTip(), Has("Verify certificate"));
    snapshot(app.window(), "status-production-not-encrypted");
}

TEST(Connecting, AWrongPasswordSaysSoAndTryAgainRecovers)
{
    TestDatabase database;
    const QString password = *Keychain::password(database.profile().id);
    Keychain::setPassword("wrong", database.profile().id);
    Stores::connections().save({database.profile()});
    AppWindow app;

    click(app.window(), "Sandbox");
    ASSERT_TRUE(shows(app.window(), "Can't connect"));
    EXPECT_THAT(visibleText(app.window()), Has("Access denied"));
    snapshot(app.window(), "failed");
    click(app.window(), "Edit Connection…");
    click(awaitSheet(), "Close");

    Keychain::setPassword(password, database.profile().id);
    click(app.window(), "Try Again");
    app.awaitConnected();
    EXPECT_FALSE(findVisible(app.window(), "connectionState"));
    EXPECT_EQ(app.tabTitles(), QStringList{"Query 1"});
}

TEST(Connecting, WaitingForASilentServerCanBeCancelled)
{
    PrivateServer server;
    const ConnectionProfile profile = server.profile();
    Stores::connections().save({profile});
    Settings::shared().set(Preferences::activeConnection, profile.id);
    server.freeze();
    AppWindow app({960, 600});

    EXPECT_THAT(visibleText(app.window()), Has("Connecting to " + profile.displayName()));
    snapshot(app.window(), "connecting");
    click(app.window(), "Cancel");
    EXPECT_EQ(app.session().state(), State::disconnected);

    server.thaw();
    click(app.window(), "Connect");
    app.awaitConnected();
}

TEST(Connecting, AConnectionThatFailsOrIsCancelledShowsOnlyItself)
{
    TestDatabase database("CREATE TABLE orders (id INT PRIMARY KEY)");
    PrivateServer server;
    ConnectionProfile silent = server.profile();
    silent.name = "";
    AppWindow app(database.profile(), {960, 600});
    app.session().open(WorkspaceTab::table(database.name(), "orders"), true);
    settle();
    server.freeze();
    app.model().save(silent);
    app.model().open(silent);
    settle();

    const auto showsOnlyTheNewOne = [&](const QString &state) {
        EXPECT_TRUE(shows(app.window(), state));
        // The other connection's tabs stay, marked as that connection's.
        EXPECT_TRUE(app.tab("orders")->showsConnection());
        press("⇧⌘K");
        const QStringList listed = rowTitles(find<RowList>(topPopover()));
        EXPECT_TRUE(listed.contains(database.profile().displayName())) << listed.join(", ");
        EXPECT_TRUE(listed.contains(silent.displayName())) << listed.join(", ");
        topPopover()->reject();
        settle();
    };
    showsOnlyTheNewOne("Connecting to");
    snapshot(app.window(), "connecting-second");
    click(app.window(), "Cancel");
    showsOnlyTheNewOne("Disconnected");
    EXPECT_EQ(visibleText(find(app.window(), "connectionState")).count(silent.user + '@'), 1);
    snapshot(app.window(), "cancelled-second");
    server.thaw();
}

TEST_F(Workspace, AKilledConnectionComesBackInTheSameDatabase)
{
    const TestDatabase other;
    press("⌘R");
    ASSERT_TRUE(shows(app.window(), "Schema refreshed"));
    press("⌘K");
    type(other.name() + '\n');
    const QString id = scalar(app.session(), "SELECT CONNECTION_ID()");
    database.run("KILL " + id);
    ASSERT_TRUE(eventually(
        [&] { return database.rows("SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + id).isEmpty(); }));

    click(find(app.window(), "toast"));
    EXPECT_EQ(app.toast(), "");
    press("⌘R");
    ASSERT_TRUE(eventually([&] { return !app.toast().isEmpty(); }));
    EXPECT_EQ(app.toast(), "Schema refreshed");
    EXPECT_EQ(scalar(app.session(), "SELECT DATABASE()"), other.name());
    EXPECT_THAT(visibleText(find(app.window(), "statusBar")), Has(other.name()));
}

TEST_F(Workspace, ThePaletteOpensAnythingByKeyboard)
{
    database.run("CREATE FUNCTION order_total() RETURNS INT DETERMINISTIC RETURN 42");
    app.model().setSnippets({{.name = "Big orders", .sql = "SELECT 1", .folder = "Reports"},
                             {.name = "Big secret", .sql = "SELECT 2", .connectionID = QUuid::createUuid()}});
    press("⌘R");
    ASSERT_TRUE(shows(app.window(), "Schema refreshed"));
    app.model().dismissToast();

    press("⌘P");
    type("ORD");
    snapshot(app.window(), "palette");
    EXPECT_EQ(rowTitles(find<RowList>(topSheet())).mid(0, 4),
              (QStringList{"orders", "order_items", "order_total", "Big orders"}));
    press("Up");
    press("Down");
    press("↩");
    EXPECT_FALSE(topSheet());
    EXPECT_TRUE(app.session().selectedTab() == WorkspaceTab::table(database.name(), "order_items"));

    press("⌘K");
    type("big s");
    EXPECT_THAT(rowTitles(find<RowList>(topSheet())), testing::Not(testing::Contains("Big secret")));
    fill(focused(), "no such thing\n");
    press("Esc");
    EXPECT_FALSE(topSheet());
    press("⌘K");
    QTest::mouseClick(app.window()->windowHandle(), Qt::LeftButton, {}, {20, 400});
    EXPECT_FALSE(topSheet());

    for (const char *query : {"big or\n", "true black\n"}) {
        press("⌘K");
        type(query);
    }
    EXPECT_EQ(app.session().selectedQueryDoc()->savedID(), app.model().snippets()[0].id);
    EXPECT_EQ(Palette::mode(), AppAppearance::black);

    press("⌘K");
    type("order_total\n");
    const WorkspaceTab function = WorkspaceTab::object(ObjectKind::function, database.name(), "order_total");
    ASSERT_TRUE(app.session().selectedTab() == function);
    EXPECT_TRUE(eventually([&] { return app.session().objectDoc(function).text().contains("RETURN 42"); }));
}

TEST_F(Workspace, TabsArePreviewedKeptPinnedAndWalked)
{
    openTable("customers", false);
    EXPECT_THAT(app.tab("customers")->toolTip(), Has("Sandbox · " + database.name() + " — customers\nPreview tab"));
    openTable("orders", false);
    doubleClick(app.tab("orders"));
    EXPECT_THAT(app.tab("orders")->toolTip(), testing::Not(Has("Preview tab")));
    openTable("order_items", false);
    EXPECT_EQ(app.tabTitles(), (QStringList{"Query 1", "orders", "order_items"}));

    press("⌘2");
    choose(app.window(), {"File", "Pin Tab"});
    EXPECT_THAT(app.tab("orders")->toolTip(), Has("\nPinned: stays open"));
    press("⌘W");
    EXPECT_THAT(app.toast(), Has("Pinned tab"));
    EXPECT_EQ(app.tabTitles(), (QStringList{"orders", "Query 1", "order_items"}));
    snapshot(app.window(), "tabs");

    for (const auto &[keys, title] :
         {std::pair{"⌘[", "order_items"}, {"⌘]", "orders"}, {"⌘9", "order_items"}, {"⌘T", "Query 2"}}) {
        press(keys);
        EXPECT_EQ(activeTitle(), title) << keys;
    }
    click(app.tab("Query 1"), "close");
    click(app.tab("orders"));
    choose(app.window(), {"File", "Unpin Tab"});
    for (int count = 0; count < 4; ++count)
        press("⌘W");
    EXPECT_THAT(visibleText(find(app.window(), "emptyWorkspace")), Has("Press Ctrl+P"));
    app.model().dismissToast();
    snapshot(app.window(), "empty");
    click(app.window(), "New Query");
    EXPECT_EQ(app.tabTitles(), QStringList{"Query 1"});
}

TEST_F(Workspace, GroupCommandsSpanConnectionsAndSparePinnedTabs)
{
    for (const char *name : {"customers", "orders", "order_items"})
        openTable(name);
    tabCommand("order_items", "Pin Tab");
    ConnectionProfile other = sandboxProfile(database.name());
    other.name = "R&D live";
    other.environment = ConnectionEnvironment::production;
    other.readOnly = true;
    app.open(other).selectedQueryDoc()->setCustomName("far");
    app.session().newQuery().setCustomName("away");
    Settings::shared().set(Preferences::railExpanded, true);
    snapshot(app.window(), "two-connections");

    tabCommand("customers", "Close Tabs to the Right");
    EXPECT_EQ(app.tabTitles(), (QStringList{"order_items", "Query 1", "customers", "far", "away"}));
    click(app.tab("customers"));
    EXPECT_EQ(app.model().activeConnectionID(), database.profile().id);
    tabCommand("far", "Close Others");
    EXPECT_EQ(app.tabTitles(), (QStringList{"order_items", "far"}));
    tabCommand("far", "Close Tabs for R&D live");
    tabCommand("order_items", "Close All");
    EXPECT_EQ(app.tabTitles(), QStringList{"order_items"});
    tabCommand("order_items", "Close");
    EXPECT_EQ(app.tabTitles(), QStringList());
}

TEST_F(Workspace, TabsThatDontFitAreAllOfferedAndTheActiveOneShowsWhole)
{
    app.window()->resize(960, 600);
    EXPECT_FALSE(findVisible(app.window(), "allTabs"));
    for (int i = 0; i < 14; ++i)
        app.session().newQuery();
    auto *strip = find<TabStrip>(app.window());
    // The active tab shows whole, and so does the first one in view: the row never starts part-way into a tab.
    const auto activeInView = [&] {
        settle();
        const QRect view = strip->viewport()->rect();
        const auto placed = [&](const TabButton *button) {
            return QRect(button->mapTo(strip->viewport(), QPoint()), button->size());
        };
        const auto active = std::ranges::find_if(strip->buttons(), &TabButton::isActive);
        const auto first = std::ranges::find_if(
            strip->buttons(), [&](const TabButton *button) { return placed(button).right() >= view.left(); });
        return view.contains(placed(*active)) && placed(*first).left() >= view.left();
    };
    EXPECT_TRUE(activeInView());
    const auto pickFromMenu = [&](const QString &title) {
        click(find(app.window(), "allTabs"));
        QMenu *menu = openMenu();
        EXPECT_TRUE(menu);
        if (!menu)
            return;
        EXPECT_EQ(menuTitles(menu), app.tabTitles());
        if (title == "Query 1")
            snapshot(app.window(), "all-tabs");
        choose(menu, {title});
        EXPECT_EQ(activeTitle(), title);
        EXPECT_TRUE(activeInView()) << title.toStdString();
    };
    for (const QString title : {"Query 1", "Query 9", "Query 15", "Query 4"})
        pickFromMenu(title);
    // Narrower and wider again, the active tab stays whole and the row still starts at a tab.
    for (const int width : {700, 1100, 960}) {
        app.window()->resize(width, 600);
        EXPECT_TRUE(activeInView()) << width;
    }
    snapshot(app.window(), "tabs-scrolled");
}

TEST_F(Workspace, RenamingATabRenamesItsSavedQuery)
{
    const Snippet saved{.name = "Old", .sql = "SELECT 1"};
    app.model().setSnippets({saved});
    app.session().selectedQueryDoc()->setSaved(saved.id, saved.name);

    doubleClick(app.tab("Old"));
    type("Never");
    press("Esc");
    tabCommand("Old", "Rename Tab…");
    type("  New \n");
    EXPECT_EQ(app.tabTitles(), QStringList{"New"});

    doubleClick(app.tab("New"));
    type("Newer");
    press("Tab");
    doubleClick(app.tab("Newer"));
    type(" \n");
    EXPECT_EQ(app.session().selectedQueryDoc()->customName(), std::nullopt);
    EXPECT_TRUE(eventually([] {
        const std::vector<Snippet> stored = Snippet::store().load();
        return !stored.empty() && stored.at(0).name == "Newer";
    }));
}

TEST_F(Workspace, TheSelectedTabIsInViewInASmallWindow)
{
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app.window()->resize(960, 600);
    for (int count = 0; count < 12; ++count)
        press("⌘T");
    snapshot(app.window(), "small");
    EXPECT_LE(app.window()->layout()->minimumSize().width(), 960);
    EXPECT_FALSE(app.tab("Query 13")->visibleRegion().isEmpty());
    press("⌘1");
    EXPECT_FALSE(app.tab("Query 1")->visibleRegion().isEmpty());
}

TEST_F(Workspace, SQLFilesFillTheBlankTabAndAnUnreadableOneIsNamed)
{
    const QTemporaryDir folder;
    QStringList paths;
    for (const auto &[name, bytes] :
         {std::pair{"a.sql", "\xEF\xBB\xBFselect 'é'"}, {"latin.sql", "caf\xE9"}, {"b.sql", "SELECT 2"}})
        Files::writeAtomically(paths.emplace_back(folder.filePath(name)), bytes);

    press("⌘O");
    chooseFiles(paths);
    ASSERT_TRUE(shows(app.window(), "Couldn't read latin.sql"));
    EXPECT_EQ(app.tabTitles(), (QStringList{"a.sql", "b.sql"}));
    press("⌘1");
    EXPECT_EQ(app.session().selectedQueryDoc()->text(), "select 'é'");
    press("⌘I");
    EXPECT_TRUE(app.session().selectedQueryDoc()->text().startsWith("SELECT"));
}

TEST_F(Workspace, ViewCommandsChangeTheLayoutSettings)
{
    press("⌥⌘S");
    EXPECT_FALSE(Settings::shared().get(Preferences::showSidebar));
    choose(app.window(), {"View", "Show Database Pane"});
    click(find(app.window(), "rail"), "Query");
    EXPECT_FALSE(Settings::shared().get(Preferences::showSidebar));
    press("⌥⌘I");
    EXPECT_TRUE(Settings::shared().get(Preferences::showInspector));

    for (const auto &[keys, size] : {std::pair{"⌘+", 14}, {"⌘=", 15}, {"⌘-", 14}, {"⌘0", 13}}) {
        press(keys);
        EXPECT_EQ(EditorFont::size(), size) << keys;
    }

    const int narrow = find(app.window(), "rail")->width();
    click(app.window(), "expandRail");
    EXPECT_GT(find(app.window(), "rail")->width(), narrow);
}

TEST_F(Workspace, TheTopBarTakesTheEnvironmentsColourUnlessToldNotTo)
{
    ConnectionProfile live = database.profile();
    live.environment = ConnectionEnvironment::production;
    app.model().save(live);
    QWidget *bar = find(app.window(), "topBar");
    const auto color = [bar] { return bar->grab().toImage().pixelColor(1, bar->height() - 4); };

    EXPECT_GT(color().red(), color().green() + 20);
    Settings::shared().set(Preferences::tintWindowByEnvironment, false);
    EXPECT_EQ(color(), Palette::panel());
}

TEST(Menus, NoKeysAreBoundTwiceAndNoCommandNeedsAConnection)
{
    Stores::connections().save({{.name = "Unopened"}});
    AppWindow app;
    QList<QKeySequence> bound;
    for (QAction *action : find<QMenuBar>(app.window())->findChildren<QAction *>()) {
        for (const QKeySequence &keys : action->shortcuts()) {
            EXPECT_FALSE(bound.contains(keys)) << keys.toString();
            // The Super key belongs to the desktop.
            EXPECT_FALSE(keys[0].keyboardModifiers() & Qt::MetaModifier) << action->text();
            bound << keys;
        }
        // These open windows of their own, which need no connection either.
        const QStringList ownWindows{"Settings…", "About Tovra", "Tovra Guide", "Quick Tour", "Tovra vs. Other Apps"};
        if (action->text() != "Quit" && !action->text().endsWith("Connection…")
            && !action->text().endsWith("Connections…") && action->text() != "Open SQL File…"
            && !ownWindows.contains(action->text()))
            action->trigger();
    }
    EXPECT_FALSE(topSheet());
    EXPECT_TRUE(app.model().sessions().empty());

    press("⌘O");
    chooseFiles({Stores::connections().path()});
    EXPECT_EQ(app.toast(), "Open a connection first, then open the SQL file");
}

} // namespace
} // namespace tovra::test
