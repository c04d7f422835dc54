#include "Tovra/Query/QueryTab.h"

#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/PendingChangesBar.h"
#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Editor/SQLView.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Query/ChartCanvas.h"
#include "Tovra/Query/PlanView.h"
#include "Tovra/Query/ResultTabs.h"
#include "Tovra/Query/ResultsView.h"
#include "tests/support/widgets/GridDriver.h"

#include <QClipboard>

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;

namespace {

struct Shop : TestDatabase
{
    Shop() { loadSample(); }
};

class QueryTabTest : public testing::Test
{
protected:
    QueryDocument &document() { return *app.model().activeQueryDoc(); }
    QueryRunner &runner() { return document().runner(); }
    QueryResults &results() { return runner().results(); }
    const QueryResult &shown() { return results().selected()->result(); }
    QWidget *window() { return app.window(); }

    void awaitEnd()
    {
        ASSERT_TRUE(eventually([&] { return !runner().running(); }));
    }

    void start(const QString &script)
    {
        document().setText(script);
        app.page<QueryTab>()->setFocus();
        press("⇧⌘↩");
    }

    void run(const QString &script)
    {
        start(script);
        awaitEnd();
    }

    /// A statement that waits until `release`, or until it is stopped.
    QString blocker()
    {
        db.value("SELECT GET_LOCK('" + db.name() + "', 0)");
        return "SELECT GET_LOCK('" + db.name() + "', 600)";
    }
    void release() { db.value("SELECT RELEASE_LOCK('" + db.name() + "')"); }
    bool isBlocked()
    {
        return db.value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'User lock' AND INFO LIKE '%"
                        + db.name() + "%'")
               != "0";
    }

    void editCell(int row, const QString &column, const QString &text)
    {
        typeIntoCell(find<DataGrid>(window()), row, column, text + '\n');
    }

    Shop db;
    AppWindow app{db.profile()};
};

TEST_F(QueryTabTest, RunsTypedJoinAndEachStatementOfAScript)
{
    snapshot(window(), "query-empty");
    type("SELECT c.email, o.status, o.total FROM orders o JOIN custom");
    press("Tab");
    press("⌘↩");
    awaitEnd();
    ASSERT_EQ(runner().error(), std::nullopt) << document().text();
    EXPECT_THAT(shown().columnNames(), ElementsAre("email", "status", "total"));
    EXPECT_TRUE(shows(window(), "Read-only: result isn't a plain single-table SELECT"));

    run("SELECT * FROM countries;\nSELECT * FROM orders ORDER BY id;\nUPDATE orders SET total = total + 1 WHERE id = "
        "1;");
    auto *tabs = find<ResultTabs>(window());
    EXPECT_THAT(tabs->titles(), ElementsAre(Has("countries"), Has("orders"), Has("UPDATE 1 row affected")));
    EXPECT_EQ(find<DataGrid>(window())->state(), &results().at(1));
    EXPECT_EQ(app.session().selectedResult(), &results().at(1));
    snapshot(window(), "query-results");
    click(tabs, tabs->tabRect(2).center());
    EXPECT_TRUE(shows(window(), "1 row affected"));
    snapshot(window(), "query-affected");
}

TEST_F(QueryTabTest, ShowsBothResultSetsOfACall)
{
    db.client().query("CREATE PROCEDURE two(n INT) BEGIN SELECT n AS a; SELECT n + 1 AS b; END");
    run("CALL two(5)");
    ASSERT_EQ(results().count(), 2) << runner().error().value_or("");
    EXPECT_EQ(results().at(0).value(0, 0), "5");
    EXPECT_EQ(results().at(1).value(0, 0), "6");
}

TEST_F(QueryTabTest, AsksForParametersQuotesThemAndRemembersAllButPasswords)
{
    start("SELECT :status AS s, :n + 1 AS n");
    QPointer<Sheet> sheet = awaitSheet();
    type("it's \\ :n");
    fill(find(sheet, "param.n"), "41");
    EXPECT_EQ(find<SQLView>(sheet)->text(), R"(SELECT 'it''s \\ :n' AS s, 41 + 1 AS n)");
    snapshot(window(), "query-parameters");
    press("↩");
    awaitEnd();
    EXPECT_THAT(shown().textRows(), ElementsAre(TextRow{"it's \\ :n", "42"}));

    start("SELECT :status; CREATE USER '' @ IDENTIFIED BY :secret");
    sheet = awaitSheet();
    EXPECT_EQ(find<TextField>(sheet, "param.status")->text(), "it's \\ :n");
    fill(find(sheet, "param.secret"), "hunter2");
    press("↩");
    awaitEnd();
    EXPECT_FALSE(Settings::shared().contains("param.secret.text"));
}

TEST_F(QueryTabTest, CancellingADangerousScriptSendsNoneOfIt)
{
    Settings::shared().set(Preferences::bulkWriteThreshold, 10);
    const QString before = db.rows("CHECKSUM TABLE orders, order_items, countries").join(' ');
    run("SELECT 1");
    for (const auto &[statement, reason] : {std::pair("DELETE FROM order_items", "DELETE without WHERE"),
                                            {"UPDATE orders SET total = 0 WHERE id > 2", "may affect about"}}) {
        start("UPDATE countries SET name = 'x' WHERE code = 'DE';\n" + QString(statement));
        EXPECT_TRUE(shows(awaitSheet(), reason));
        snapshot(window(), "query-confirm");
        press("↩");
        EXPECT_FALSE(topSheet() || runner().running() || runner().question());
        EXPECT_EQ(shown().sql, "SELECT 1");
    }
    EXPECT_EQ(db.rows("CHECKSUM TABLE orders, order_items, countries").join(' '), before);

    start("DELETE FROM order_items");
    click(awaitSheet(), "confirm");
    awaitEnd();
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM order_items"), "0");
}

TEST_F(QueryTabTest, StopKeepsFinishedResultsAndLeavesTheTabUsable)
{
    start("SELECT * FROM countries;\n" + blocker() + ";\nDELETE FROM orders WHERE id = -1;");
    ASSERT_TRUE(eventually([&] { return isBlocked() && findVisible(window(), "stop") && results().count() == 1; }));
    snapshot(window(), "query-running");
    press("⇧⌘↩");
    press("⌘.");
    awaitEnd();
    EXPECT_EQ(results().count(), 1);
    EXPECT_EQ(runner().error(), std::nullopt);
    EXPECT_THAT(find<Banner>(window(), "stoppedNote")->text(),
                testing::AllOf(Has("Stopped after"), Has("1 statement not run")));
    snapshot(window(), "query-stopped");

    run("SELECT 7;\nSELECT nope FROM orders;\nSELECT 8");
    EXPECT_FALSE(findVisible(window(), "stoppedNote"));
    EXPECT_THAT(find<Banner>(window(), "queryError")->text(),
                testing::AllOf(Has("Unknown column"), Has("Statement 2 of 3")));
    EXPECT_EQ(shown().text(0, 0), "7");
    snapshot(window(), "query-error");
}

TEST_F(QueryTabTest, EachRunHasItsOwnBannerAndClock)
{
    const QString slow = blocker();
    start(slow);
    ASSERT_TRUE(eventually([&] { return isBlocked(); }));
    press("⌘.");
    awaitEnd();
    ASSERT_TRUE(findVisible(window(), "stoppedNote"));

    // The next run waits behind other work of the connection first.
    Task busy = app.session().run(
        &app.session(), {}, [](MySQLClient &client) { client.query("SELECT SLEEP(1)"); }, [](auto) {});
    QElapsedTimer waited;
    waited.start();
    document().setText(slow);
    app.page<QueryTab>()->setFocus();
    press("⌘E");
    settle();
    EXPECT_TRUE(runner().running());
    EXPECT_FALSE(findVisible(window(), "stoppedNote"));
    ASSERT_TRUE(eventually([&] { return isBlocked() && findVisible(window(), "stop"); }));
    ASSERT_TRUE(eventually([&] { return waited.elapsed() > 1500; }));
    EXPECT_NEAR(runner().elapsed(), double(waited.elapsed()) / 1000, 0.25);
    EXPECT_THAT(find<Button>(window(), "stop")->title(), Has(" 1."));
    press("⌘.");
    awaitEnd();
    EXPECT_THAT(find<Banner>(window(), "stoppedNote")->text(), Has("Stopped after 1."));
}

TEST_F(QueryTabTest, TheHistoryButtonOpensTheHistoryAndALineSaysWhereItIsCut)
{
    // What was chosen in the panel stays, but the button means the history.
    click(window(), "History");
    pick(find(topPopover(), "libraryTab"), "Saved");
    topPopover()->reject();
    settle();
    click(window(), "History");
    EXPECT_EQ(find<EnumSegments<LibraryTab>>(topPopover(), "libraryTab")->value(), LibraryTab::history);
    topPopover()->reject();
    settle();

    click(window(), "autoLimit");
    run("SELECT '2024-01-01' + INTERVAL seq DAY AS day, seq AS n FROM seq_1_to_2500");
    document().setShowChart(true);
    ASSERT_EQ(find<ChartCanvas>(window())->shown().kind, ChartCanvas::Kind::line);
    EXPECT_TRUE(shows(window(), "First 2,000 of 2,500 rows"));
}

TEST_F(QueryTabTest, ResultsThatDontFitAreAllOfferedAndTheChosenOneShowsWhole)
{
    app.window()->resize(960, 600);
    QString script;
    for (int i = 1; i <= 14; ++i)
        script += "SELECT " + QString::number(i) + " AS n" + QString::number(i) + ";\n";
    run(script);
    auto *tabs = find<ResultTabs>(window());
    const auto wholeInView = [&](qsizetype index) {
        settle();
        return tabs->rect().contains(tabs->tabRect(index));
    };
    EXPECT_TRUE(wholeInView(results().selectedIndex()));
    Button *all = find<Button>(window(), "allResults");
    click(all);
    QMenu *menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menuTitles(menu).size(), 14);
    snapshot(window(), "query-all-results");
    choose(menu, {menuTitles(menu).first()});
    EXPECT_EQ(results().selectedIndex(), 0);
    EXPECT_TRUE(wholeInView(0));
    click(all);
    menu = openMenu();
    choose(menu, {menuTitles(menu).last()});
    EXPECT_EQ(results().selectedIndex(), 13);
    EXPECT_TRUE(wholeInView(13));

    run("SELECT 1");
    EXPECT_FALSE(findVisible(window(), "allResults"));
}

TEST_F(QueryTabTest, ScriptStaysInItsDatabaseWhileAnotherIsOpened)
{
    TestDatabase other("CREATE TABLE countries (id INT PRIMARY KEY)");
    QueryDocument &script = document();
    start(blocker() + "; SELECT DATABASE(); DROP TABLE IF EXISTS nothing");
    click(awaitSheet(), "confirm");
    ASSERT_TRUE(eventually([&] { return isBlocked(); }));
    app.session().open(WorkspaceTab::table(other.name(), "countries"), true);
    release();
    ASSERT_TRUE(eventually([&] { return !script.runner().running(); }));
    EXPECT_EQ(script.runner().results().at(1).value(0, 0), db.name());
    EXPECT_EQ(script.schema(), db.name());
    EXPECT_EQ(app.session().schema(), other.name());
}

TEST_F(QueryTabTest, EditedResultCommitsAfterAskingAndIsReadAgain)
{
    run("SELECT id, email AS mail FROM customers ORDER BY id");
    EXPECT_TRUE(shows(window(), "Editable · double-click a cell"));
    editCell(2, "mail", "new@example.com");
    snapshot(window(), "query-edited");

    start(document().text());
    EXPECT_TRUE(shows(awaitSheet(), "Discard 1 pending change?"));
    press("Esc");
    press("⌘S");
    click(awaitSheet(), "Commit");
    ASSERT_TRUE(eventually([&] { return shown().text(2, 1) == "new@example.com" && results().selected()->canEdit(); }));
    EXPECT_THAT(db.rows("SELECT id FROM customers WHERE email = 'new@example.com'"), ElementsAre("3"));

    run("SELECT name FROM customers");
    EXPECT_TRUE(shows(window(), "Read-only: include id in the SELECT to edit"));
}

TEST_F(QueryTabTest, KeysMoveBetweenTheTextAndItsResult)
{
    run("SELECT id FROM customers ORDER BY id");
    auto *grid = find<DataGrid>(window());
    const auto inGrid = [&] { return focused() == grid || grid->isAncestorOf(focused()); };
    QWidget *editor = focused();
    ASSERT_TRUE(app.page<QueryTab>()->isAncestorOf(editor));
    ASSERT_FALSE(inGrid());

    press("Tab"); // which indents, and stays
    EXPECT_EQ(focused(), editor);
    press("⌥⌘↓");
    EXPECT_TRUE(inGrid());
    snapshot(window(), "query-focus-result");
    press("⌥⌘↑");
    EXPECT_EQ(focused(), editor);
}

// The grid, the find bar and the error's messages are each made when first needed, after the window: Tab walks each
// where it stands, the grid after the result's header and before the assistant beside it, the Fix button after the
// editor and its find bar, both ways.
TEST_F(QueryTabTest, WhatIsMadeOnFirstUseTakesItsPlaceInTheTabOrder)
{
    press("⌘J");
    QWidget *assistant = find(window(), "aiPanel");
    run("SELECT id, email FROM customers ORDER BY id");
    auto *grid = find<DataGrid>(window());
    const auto inGrid = [&] { return focused() == grid || grid->isAncestorOf(focused()); };
    button(window(), "Export…")->setFocus();
    press("⇥");
    EXPECT_TRUE(inGrid()) << focused()->metaObject()->className();
    // Back from the assistant, through what stands below the grid.
    button(assistant, "AI settings")->setFocus();
    auto *results = find<ResultsView>(window());
    press("⇧⇥");
    for (int presses = 0; presses < 10 && results->isAncestorOf(focused()) && !inGrid(); ++presses)
        press("⇧⇥");
    EXPECT_TRUE(inGrid()) << focused()->metaObject()->className();
    // The bar of pending changes gets its buttons for the first edit, and they stand below the grid.
    editCell(1, "email", "tab@example.com");
    button(assistant, "AI settings")->setFocus();
    press("⇧⇥");
    EXPECT_TRUE(find<PendingChangesBar>(window())->isAncestorOf(focused())) << focused()->metaObject()->className();
    click(window(), "Discard");

    app.page<QueryTab>()->setFocus();
    press("⌘F");
    QWidget *bar = find(window(), "findBar");
    run("SELECT * FROM nowhere");
    auto *fix = find<Button>(window(), "fix");
    find(bar, "findText")->setFocus();
    QWidget *lastInBar = focused();
    for (int presses = 0; presses < 20 && bar->isAncestorOf(focused()); ++presses) {
        lastInBar = focused();
        press("⇥");
    }
    EXPECT_EQ(focused(), fix) << focused()->metaObject()->className();
    press("⇧⇥");
    EXPECT_EQ(focused(), lastInBar);
}

TEST_F(QueryTabTest, ForeignKeyInAJoinLeadsToItsRow)
{
    run("SELECT o.customer_id AS buyer, i.quantity FROM orders o JOIN order_items i ON i.order_id = o.id WHERE o.id = "
        "1");
    const QString buyer = *shown().text(0, 0);
    clickLink(find<DataGrid>(window()), 0, "buyer");
    auto *grid = find<DataGrid>(app.page<TableTab>());
    awaitIdle(*grid->state());
    EXPECT_THAT(columnTexts(grid, "id"), ElementsAre(buyer));
}

TEST_F(QueryTabTest, ExportsTheSelectedResult)
{
    run("SELECT 'chosen' AS word; SELECT 'other' AS word");
    results().select(0);
    click(app.page<QueryTab>(), "Export…");
    QPointer<Sheet> sheet = awaitSheet();
    ASSERT_TRUE(eventually([&] { return button(sheet, "Copy to Clipboard")->isEnabled(); }));
    snapshot(window(), "query-export");
    click(sheet, "Copy to Clipboard");
    ASSERT_TRUE(eventually([] { return !topSheet(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text().simplified(), "word chosen");
}

TEST_F(QueryTabTest, RunAndItsQuestionOutlastTheWidget)
{
    QueryDocument &first = document();
    const QPointer<QWidget> widget = app.page<QueryTab>();
    start(blocker() + " AS got");
    ASSERT_TRUE(eventually([&] { return isBlocked(); }));
    for (size_t i = 0; i < AppModel::liveTabLimit; ++i) {
        app.session().newQuery();
        settle();
    }
    ASSERT_TRUE(eventually([&] { return !widget; }));
    release();
    ASSERT_TRUE(eventually([&] { return !first.runner().running(); }));
    first.runner().request("TRUNCATE order_items");
    ASSERT_TRUE(eventually([&] { return first.runner().question().has_value(); }));
    EXPECT_FALSE(topSheet());

    app.session().open(first.tab(), true);
    EXPECT_TRUE(shows(awaitSheet(), "TRUNCATE deletes every row"));
    EXPECT_THAT(columnTexts(find<DataGrid>(window()), "got"), ElementsAre("1"));
}

TEST_F(QueryTabTest, ExplainShowsAdviceThatOnlyOpensInAnEditor)
{
    db.run("CREATE TABLE visits (id INT PRIMARY KEY, customer_id INT, page INT);"
           "INSERT INTO visits SELECT seq, seq % 50, seq % 700 FROM seq_1_to_5000; ANALYZE TABLE visits");
    document().setText("SELECT c.email, COUNT(*) AS visits\nFROM visits v\nJOIN customers c ON c.id = v.customer_id\n"
                       "WHERE v.page = 7\nGROUP BY c.email\nORDER BY visits DESC");
    click(window(), "Explain");
    ASSERT_TRUE(shows(window(), "Full scan of v"));
    snapshot(window(), "query-plan");
    click(window(), "Open in Editor");
    EXPECT_THAT(document().text(), testing::AllOf(Has("CREATE INDEX"), Has("page")));
    EXPECT_EQ(db.rows("SHOW INDEX FROM visits").size(), 1);

    document().setText("SELECT * FROM nowhere");
    click(window(), "Explain");
    EXPECT_TRUE(shows(window(), "Couldn't explain: "));
}

TEST_F(QueryTabTest, ChartStartsFromTheSuggestionAndFollowsTheDocument)
{
    run("SELECT n.name, SUM(o.total) AS revenue, SUM(o.total) / 3 AS margin\nFROM orders o\n"
        "JOIN customers c ON c.id = o.customer_id\nJOIN countries n ON n.code = c.country_code\n"
        "GROUP BY n.name ORDER BY revenue DESC");
    document().setShowChart(true);
    const ChartCanvas::Data &chart = find<ChartCanvas>(window())->shown();
    EXPECT_EQ(chart.labels.first(), shown().text(0, 0));
    ASSERT_EQ(chart.series.size(), 2);
    EXPECT_EQ(chart.series[0].values[0], shown().text(0, 1)->toDouble());
    snapshot(window(), "query-chart-bar");
    pick(find(window(), "chartKind"), "Pie");
    EXPECT_EQ(chart.series.size(), 1);
    EXPECT_EQ(chart.labels.last(), "3 others");
    snapshot(window(), "query-chart-pie");

    run("SELECT '2024-01-01' + INTERVAL seq DAY AS day, ROUND(SIN(seq / 9) * 900 + seq * 20) AS n FROM seq_1_to_90");
    EXPECT_EQ(chart.kind, ChartCanvas::Kind::line);
    snapshot(window(), "query-chart-line");
    run("SELECT '<b>same</b>' AS label, seq * 1e299 AS n FROM seq_1_to_3");
    snapshot(window(), "query-chart-odd");
    run("SELECT 'words'");
    EXPECT_TRUE(shows(window(), "Nothing to chart"));
}

TEST_F(QueryTabTest, SaysWhenTheLimitOrTheCapLeftRowsOut)
{
    run("SELECT * FROM seq_1_to_60000");
    EXPECT_TRUE(shows(window(), "Limited to " + QLocale().toString(1000) + " rows"));
    click(window(), "autoLimit");
    run(document().text());
    EXPECT_TRUE(shows(window(), "Cut off at " + QLocale().toString(50'000) + " rows"));
}

TEST_F(QueryTabTest, EachStatementOfAScriptPastTheCapIsCutAndTheNextRunsOnTheSameConnection)
{
    db.client().query("CREATE TABLE made (a INT)");
    db.client().query("CREATE PROCEDURE p() BEGIN SELECT seq FROM seq_1_to_60000; INSERT INTO made VALUES (1); END");
    click(window(), "autoLimit");
    run("SELECT seq FROM seq_1_to_10000000;\n(SELECT seq FROM seq_1_to_10000000);\nCALL p();\n"
        "WITH s AS (SELECT seq FROM seq_1_to_10000000) SELECT seq * 2 FROM s;\nSELECT COUNT(*) FROM made;");
    ASSERT_EQ(runner().error(), std::nullopt);
    const QString cut = "Cut off at " + QLocale().toString(50'000) + " rows";
    ASSERT_EQ(results().count(), 6);
    for (const int index : {0, 1, 2, 4}) {
        EXPECT_EQ(results().at(index).limitNote(), cut) << index;
        EXPECT_EQ(results().at(index).result().rowCount(), 50'000) << index;
    }
    EXPECT_EQ(results().at(4).value(49'999, 0), "100000");
    EXPECT_EQ(results().at(5).value(0, 0), "1");
    EXPECT_EQ(results().at(5).limitNote(), std::nullopt);
}

TEST_F(QueryTabTest, ClosingTheTabOrDeletingTheProfileEndsASlowQuery)
{
    const QString slow = blocker();
    start("SELECT 'first'; " + slow + "; CREATE TABLE late (a INT)");
    ASSERT_TRUE(eventually([&] { return isBlocked(); }));
    press("⌘W");
    ASSERT_TRUE(eventually([&] { return !isBlocked() && app.model().queryHistory().size() == 2; }));
    EXPECT_EQ(app.model().queryHistory().back().sql, "SELECT 'first'");

    app.session().newQuery();
    start(slow + "; CREATE TABLE late (a INT)");
    ASSERT_TRUE(eventually([&] { return isBlocked(); }));
    app.model().remove(db.profile());
    settle();
    release();
    ASSERT_TRUE(waitForBackgroundWork(std::chrono::seconds(60)));
    settle();
    EXPECT_THAT(db.rows("SHOW TABLES LIKE 'late'"), testing::IsEmpty());
}

TEST_F(QueryTabTest, FitsASmallWindowWithLargeText)
{
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app.window()->resize(960, 600);
    run("SELECT 1; SELECT * FROM countries; SELECT 3; SELECT * FROM products; SELECT * FROM orders");
    editCell(1, "status", "paid");
    snapshot(window(), "query-small");
    EXPECT_EQ(window()->size(), QSize(960, 600));
    const QWidget *tab = app.page<QueryTab>();
    for (const char *control : {"run", "AI", "Export…", "Commit"}) {
        const QWidget *widget = button(tab, control);
        EXPECT_EQ(widget->visibleRegion().boundingRect().width(), widget->sizeHint().width()) << control;
    }
    click(window(), "Explain");
    ASSERT_TRUE(shows(window(), "Execution plan"));
    snapshot(window(), "query-small-plan");
    EXPECT_THAT(cutLabels(window()), testing::IsEmpty());
    for (const bool inspector : {true, false}) {
        Settings::shared().set(Preferences::showInspector, inspector);
        document().setShowAI(!inspector);
        snapshot(window(), inspector ? "query-small-plan-inspector" : "query-small-plan-assistant");
        EXPECT_THAT(cutLabels(window()), testing::IsEmpty()) << inspector;
    }
    Settings::shared().set(Preferences::showInspector, false);
    document().setShowAI(false);

    results().selected()->discard();
    document().setShowAI(true);
    run("SELECT * FROM orders; SELECT nope");
    snapshot(window(), "query-small-assistant");
    Settings::shared().set(Preferences::showInspector, true);
    document().setShowAI(false);
    document().setShowChart(true);
    snapshot(window(), "query-small-inspector");
    EXPECT_THAT(cutLabels(window()), testing::IsEmpty());
    EXPECT_EQ(window()->size(), QSize(960, 600));
}

} // namespace
