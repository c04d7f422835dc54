#include "Tovra/Model/AppEvents.h"
#include "Tovra/Workspace/TabButton.h"
#include "TovraCore/Store/QueryLog.h"
#include "tests/Tovra/Sidebar/SidebarFixture.h"

#include <QScrollBar>

namespace tovra::test {
namespace {

using testing::ElementsAre;

class SidebarPane : public SidebarFixture
{
protected:
    QString highlighted() { return list()->currentRow() < 0 ? QString() : list()->row(list()->currentRow()).title; }
    QWidget *openSwitcher()
    {
        click(sidebar(), "database");
        return topPopover();
    }
};

TEST_F(SidebarPane, AClickPreviewsAndADoubleOrControlClickKeeps)
{
    database.loadSample();
    launch();
    clickRow(list(), "orders");
    clickRow(list(), "products");
    EXPECT_THAT(app->tabTitles(), ElementsAre("Query 1", "products"));
    doubleClick(list(), rowPoint(list(), "countries"));
    clickRow(list(), "customers", Qt::ControlModifier);
    clickRow(list(), "monthly_revenue");
    clickRow(list(), "orders");
    EXPECT_THAT(app->tabTitles(), ElementsAre("Query 1", "countries", "customers", "orders"));

    clickRow(list(), "Triggers");
    QMenu *menu = menuOf("products");
    snapshot(sidebar(), "sidebar");
    menu->close();
    EXPECT_EQ(highlighted(), "orders");
    click(app->tab("countries"));
    EXPECT_EQ(highlighted(), "countries");

    fill(find(sidebar(), "objectFilter"), "summ");
    EXPECT_THAT(rowTitles(list()), ElementsAre("Tables", "No match for “summ”.", "Procedures", "customer_summary"));
    snapshot(sidebar(), "sidebar-filtered");
    fill(find(sidebar(), "objectFilter"), "prod");
    press("Down");
    press("↩");
    EXPECT_EQ(session().selectedTab(), WorkspaceTab::table(database.name(), "products"));
}

TEST_F(SidebarPane, SectionsFoldFromTheKeyboardAndARefreshKeepsTheScrollPosition)
{
    for (int i = 100; i < 160; ++i)
        database.run("CREATE VIEW v" + QString::number(i) + " AS SELECT 1");
    launch();
    clickRow(list(), "v100");
    list()->setFocus();
    press("Left");
    EXPECT_EQ(rowTitles(list()).last(), "Views");
    press("Right");
    EXPECT_EQ(highlighted(), "v100");

    list()->scrollToBottom();
    const int position = list()->verticalScrollBar()->value();
    database.run("CREATE VIEW v200 AS SELECT 1");
    click(sidebar(), "refreshCatalog");
    ASSERT_TRUE(toasts("Refreshed " + database.name()));
    EXPECT_EQ(rowTitles(list()).last(), "v200");
    EXPECT_GT(position, 0);
    EXPECT_EQ(list()->verticalScrollBar()->value(), position);
}

TEST_F(SidebarPane, MenusPrepareQuotedStatementsAndCopy)
{
    database.run("CREATE TABLE `a``b&c` (id INT); CREATE VIEW v AS SELECT 1; CREATE PROCEDURE p() SELECT 1");
    launch();
    const std::tuple<const char *, QStringList, QString> cases[] = {
        {"a`b&c", {"New Query"}, "SELECT *\nFROM `a``b&c`\nLIMIT 100;"},
        {"a`b&c", {"Maintenance", "Check"}, "CHECK TABLE `" + database.name() + "`.`a``b&c`;"},
        {"p", {"Call in Query Tab"}, "CALL `p`();"},
    };
    for (const auto &[row, path, sql] : cases) {
        choose(menuOf(row), path);
        EXPECT_EQ(session().selectedQueryDoc()->text(), sql);
    }

    QMenu *menu = menuOf("v");
    EXPECT_THAT(menuTitles(menu), testing::AllOf(testing::Contains(QString("Export…")),
                                                 testing::Not(testing::Contains(QString("Truncate…")))));
    choose(menu, {"Copy CREATE Statement"});
    ASSERT_TRUE(toasts("Copied CREATE for v"));
    EXPECT_THAT(clipboard(), Has("AS select 1 AS `1`;"));

    database.run("DROP VIEW v");
    choose(menuOf("v"), {"Copy CREATE Statement"});
    EXPECT_TRUE(toasts("doesn't exist"));
    choose(menuOf("p"), {"Drop…"});
    click(awaitSheet(), "confirm");
    ASSERT_TRUE(toasts("Dropped p"));
    EXPECT_THAT(rowTitles(list()), ElementsAre("Tables", "a`b&c"));
}

TEST_F(SidebarPane, DroppingARoutineTriggerOrEventAsksFirstNamingIt)
{
    database.run("CREATE TABLE t (id INT); CREATE PROCEDURE p() SELECT 1; CREATE FUNCTION f() RETURNS INT RETURN 1;"
                 "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET @x = 1;"
                 "CREATE EVENT ev ON SCHEDULE EVERY 1 DAY DISABLE DO SELECT 1");
    launch();
    for (const char *section : {"Triggers", "Events"})
        clickRow(list(), section);
    const std::pair<const char *, const char *> cases[] = {
        {"p", "Drop procedure p?"}, {"f", "Drop function f?"}, {"tr", "Drop trigger tr?"}, {"ev", "Drop event ev?"}};
    const auto objects = [&] {
        return database.rows("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                             "UNION ALL SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                             "DATABASE() UNION ALL SELECT EVENT_NAME FROM information_schema.EVENTS WHERE "
                             "EVENT_SCHEMA = DATABASE()");
    };
    for (const auto &[row, title] : cases) {
        choose(menuOf(row), {"Drop…"});
        QPointer<Sheet> sheet = awaitSheet();
        EXPECT_TRUE(shows(sheet, title)) << row;
        click(sheet, "Cancel");
        settle();
        EXPECT_TRUE(objects().contains(row)) << row << " was dropped without a yes";
        choose(menuOf(row), {"Drop…"});
        snapshot(awaitSheet(), "drop-object");
        click(awaitSheet(), "confirm");
        EXPECT_TRUE(toasts(QString("Dropped ") + row));
        EXPECT_FALSE(objects().contains(row)) << row;
    }
}

TEST_F(SidebarPane, TheSwitcherWorksFromTheKeyboardWithAndWithoutThePane)
{
    database.loadSample();
    const TestDatabase archive({}, database.name() + "_archive");
    launch();

    QWidget *switcher = openSwitcher();
    snapshot(switcher, "switcher");
    RowList *results = find<RowList>(switcher);
    type("PERFORMANCE_S");
    EXPECT_EQ(results->count(), 0);
    press("↩");
    click(switcher, "System");
    EXPECT_THAT(rowTitles(results), ElementsAre("performance_schema"));
    EXPECT_EQ(contextMenu(results, rowPoint(results, "performance_schema")), nullptr);
    press("Esc");
    EXPECT_EQ(topPopover(), nullptr);
    EXPECT_EQ(session().schema(), database.name());

    emit AppEvents::shared().switchDatabase();
    settle();
    type(database.name());
    press("Down");
    press("↩");
    EXPECT_EQ(button(sidebar(), "database")->text(), archive.name());
    EXPECT_TRUE(shows(sidebar(), "No tables in " + archive.name() + " yet."));
    snapshot(sidebar(), "sidebar-empty");

    Settings::shared().set(Preferences::showSidebar, false);
    emit AppEvents::shared().switchDatabase();
    QPointer<Sheet> sheet = awaitSheet();
    snapshot(sheet, "switcher-sheet");
    EXPECT_THAT(visibleText(sheet), testing::Not(Has("New Database")));
    type(database.name() + '\n');
    EXPECT_EQ(topSheet(), nullptr);
    EXPECT_EQ(session().schema(), database.name());
}

TEST_F(SidebarPane, AFailedLoadSaysWhyAndCanBeRetried)
{
    const TestDatabase other("CREATE TABLE found (id INT)");
    launch();
    const auto limitStatements = [&](const char *rows) {
        session().execute(nullptr, {QString("SET max_join_size = ") + rows}, false, {});
    };
    limitStatements("1");
    session().use(other.name());
    EXPECT_THAT(visibleText(sidebar()), testing::AnyOf(Has("Loading tables…"), Has("Couldn't load tables")));
    ASSERT_TRUE(shows(sidebar(), "Couldn't load tables"));
    EXPECT_THAT(visibleText(sidebar()), Has("MAX_JOIN_SIZE"));
    click(sidebar(), "refreshCatalog");
    EXPECT_TRUE(toasts("Couldn't refresh the schema: "));
    snapshot(sidebar(), "sidebar-error");

    limitStatements("DEFAULT, sql_big_selects = 1");
    click(sidebar(), "Retry");
    EXPECT_TRUE(shows(sidebar(), "found"));
}

TEST_F(SidebarPane, ATableListThatGoesMissingIsReadAgainOnce)
{
    database.loadSample();
    launch();
    ASSERT_TRUE(shows(sidebar(), "orders"));
    session().forgetTables();
    EXPECT_FALSE(session().catalog().isLoaded(database.name()));
    EXPECT_TRUE(shows(sidebar(), "orders"));
    EXPECT_TRUE(session().catalog().isLoaded(database.name()));

    // Switching to a database whose tables are not loaded reads them once, not once for the switch and once for
    // the sidebar.
    const TestDatabase other("CREATE TABLE found (id INT)");
    QueryLog::shared().clear();
    session().use(other.name());
    EXPECT_TRUE(shows(sidebar(), "found"));
    const Task last = session().run(
        &session(), {}, [](MySQLClient &) {}, [](auto) {});
    ASSERT_TRUE(eventually([&] { return !last.isRunning(); }));
    const auto readsOfItsTables = std::ranges::count_if(QueryLog::shared().entries(), [&](const QueryLogEntry &entry) {
        return entry.sql.contains("information_schema.TABLES") && entry.sql.contains(other.name());
    });
    EXPECT_EQ(readsOfItsTables, 1);
}

} // namespace
} // namespace tovra::test
