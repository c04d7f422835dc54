#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Monitor/ConsolePage.h"
#include "Tovra/Monitor/DashboardPage.h"
#include "Tovra/Monitor/KeyValuePage.h"
#include "Tovra/Monitor/ProcessListPage.h"
#include "Tovra/Workspace/Hub.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/SQL/Quoting.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/widgets/GridDriver.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QPlainTextEdit>
#include <QToolTip>

#include <future>

namespace tovra::test {
namespace {

using Kind = WorkspaceTab::Kind;

template <class Page>
Page *showSection(AppWindow &app, ServerSection section)
{
    HubSections sections = app.session().sections();
    sections.server = section;
    app.session().setSections(sections);
    app.session().open({.kind = Kind::server}, true);
    return find<Page>(app.page<Hub>());
}

class Monitor : public testing::Test
{
protected:
    template <class Page>
    Page *show(ServerSection section)
    {
        return showSection<Page>(app, section);
    }

    /// The shown row whose column holds the text.
    static int rowWith(ProcessListState &state, const QString &column, const QString &text)
    {
        const QueryResult &rows = state.grid().rows().result;
        const auto position = rows.columnIndex(column);
        for (qsizetype row = 0; position && row < rows.rowCount(); ++row) {
            if (rows.text(row, *position) == text)
                return int(row);
        }
        return -1;
    }

    TestDatabase database;
    AppWindow app{database.profile(), {960, 600}};
};

TEST_F(Monitor, KillEndsOnlyTheSelectedThreadEvenOneOfAQueryTab)
{
    QueryDocument &query = app.session().newQuery("SELECT SLEEP(60) AS tab_sleep");
    query.runner().request(query.text());
    const auto bystander = MySQLClient::connect(database.profile());
    const QString bystanderID = QString::number(*bystander->connectionID());

    auto *page = show<ProcessListPage>(ServerSection::processes);
    ProcessListState &state = page->state();
    click(findVisible(page, "hideSleeping"));
    ASSERT_TRUE(eventually([&] {
        return rowWith(state, "Info", "SELECT SLEEP(60) AS tab_sleep") >= 0 && rowWith(state, "Id", bystanderID) >= 0;
    }));
    EXPECT_GE(rowWith(state, "Opened by", "Tovra"), 0);
    auto *grid = find<DataGrid>(page, "processGrid");
    const int sleeper = rowWith(state, "Info", "SELECT SLEEP(60) AS tab_sleep");
    click(grid->viewport(), cellPoint(grid, sleeper, "Id"));
    const QStringList selected = state.selectedIDs();
    ASSERT_EQ(selected.size(), 1);

    // A listing between selecting and pressing moves rows about, but not the selection.
    const auto newcomer = MySQLClient::connect(database.profile());
    const QString newcomerID = QString::number(*newcomer->connectionID());
    ASSERT_TRUE(eventually([&] { return rowWith(state, "Id", newcomerID) >= 0; }));
    EXPECT_EQ(state.selectedIDs(), selected);

    // Tovra's own connection asks first.
    click(page, "killQuery");
    QPointer<Sheet> sheet = awaitSheet();
    EXPECT_TRUE(shows(sheet, "Tovra's own"));
    click(sheet, "confirm");
    // SLEEP answers 1 when it is cut short, rather than failing.
    ASSERT_TRUE(eventually([&] { return !query.runner().running(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(bystander->isClosed());
    EXPECT_FALSE(newcomer->isClosed());
    EXPECT_EQ(bystander->scalar("SELECT 1"), "1");
    snapshot(app.window(), "processes");
}

/// With larger text, the cells grow as the headers do.
TEST_F(Monitor, TheProcessGridGrowsWithTheText)
{
    auto *page = show<ProcessListPage>(ServerSection::processes);
    ASSERT_TRUE(eventually([&] { return page->state().shownCount() > 0; }));
    auto *grid = find<DataGrid>(page, "processGrid");
    const auto measure = [&] {
        settle();
        const QRect cell = grid->visualRect(grid->model()->index(0, 1));
        return std::pair(cell.height(), grid->horizontalHeader()->height());
    };
    Settings::shared().set(Preferences::appTextScale, 1.0);
    const auto [row, header] = measure();
    Settings::shared().set(Preferences::appTextScale, 1.3);
    const auto [largeRow, largeHeader] = measure();
    Settings::shared().set(Preferences::appTextScale, 1.0);
    EXPECT_GT(largeHeader, header);
    EXPECT_NEAR(double(largeRow) / row, double(largeHeader) / header, 0.12) << row << " → " << largeRow;
}

TEST_F(Monitor, KillConnectionNamesTheThreadsAndSkipsTheServersOwn)
{
    const auto victim = MySQLClient::connect(database.profile());
    const QString victimID = QString::number(*victim->connectionID());
    auto *page = show<ProcessListPage>(ServerSection::processes);
    ProcessListState &state = page->state();
    click(findVisible(page, "hideSleeping"));
    ASSERT_TRUE(eventually([&] { return rowWith(state, "Id", victimID) >= 0; }));
    state.setSelectedIDs({victimID, "999999999"});
    ASSERT_EQ(state.plan(false).targets.size(), 1u);

    click(page, "killConnection");
    QPointer<Sheet> sheet = awaitSheet();
    EXPECT_TRUE(shows(sheet, "Kill this connection?"));
    EXPECT_THAT(find<QPlainTextEdit>(sheet)->toPlainText(), Has('#' + victimID + " · "));
    snapshot(app.window(), "processes-kill");
    click(sheet, "confirm");
    // The test's own connections are this process's, so they count as Tovra's and ask once more.
    ASSERT_TRUE(eventually([&] { return topSheet() && topSheet() != sheet; }));
    EXPECT_TRUE(shows(topSheet(), "Close a connection of Tovra's own?"));
    click(topSheet(), "confirm");
    ASSERT_TRUE(eventually([&] { return rowWith(state, "Id", victimID) < 0; }));
    EXPECT_EQ(state.killError(), std::nullopt);
    EXPECT_NE(errorOf([&] { victim->query("SELECT 1"); }), "");
    // With the killed thread gone no row is selected, and neither button offers a kill that would do nothing.
    ASSERT_TRUE(eventually([&] { return !state.isKilling(); }));
    settle();
    for (const char *name : {"killQuery", "killConnection"})
        EXPECT_FALSE(find<Button>(page, name)->isEnabled()) << name;

    for (const auto &[user, command, isSystem] : {std::tuple{"event_scheduler", "Daemon", true},
                                                  {"system user", "Slave_SQL", true},
                                                  {"repl", "Binlog Dump", true},
                                                  {"bob", "Sleep", false},
                                                  {"bob", "Query", false}}) {
        EXPECT_EQ(ProcessListState::isSystemThread(user, command), isSystem) << user << command;
    }
}

/// A filter moves the rows under the chosen variable: Edit stays on it, or turns off when it is filtered away.
TEST_F(Monitor, TheVariableToEditFollowsTheFilter)
{
    auto *page = show<KeyValuePage>(ServerSection::variables);
    ASSERT_TRUE(eventually([&] { return !page->state().items().empty(); }));
    auto *list = find<RowList>(page, "pairs");
    fill(find<TextField>(page, "filter"), "auto");
    clickRow(list, "autocommit");
    const struct
    {
        const char *filter;
        const char *chosen;
    } cases[] = {{"autocommit", "autocommit"}, {"commit", "autocommit"}, {"nothing_is_named_so", ""}, {"auto", ""}};
    for (const auto &[filter, chosen] : cases) {
        fill(find<TextField>(page, "filter"), filter);
        const int row = list->currentRow();
        EXPECT_EQ(row >= 0 ? list->row(row).title : QString(), chosen) << filter;
        EXPECT_EQ(find<Button>(page, "edit")->isEnabled(), row >= 0) << filter;
    }
}

TEST_F(Monitor, AFailedSetGlobalStaysOnScreen)
{
    auto *page = show<KeyValuePage>(ServerSection::variables);
    KeyValueState &state = page->state();
    ASSERT_TRUE(eventually([&] { return !state.items().empty(); }));
    fill(find<TextField>(page, "filter"), "AUTOCOMMIT");
    const auto row =
        std::ranges::find_if(state.shown(), [&](qsizetype i) { return state.items()[size_t(i)].name == "autocommit"; });
    ASSERT_NE(row, state.shown().end());
    page->edit(row - state.shown().begin());
    QPointer<Sheet> sheet = awaitSheet();
    // The sandbox is MariaDB, which has no SYSTEM_VARIABLES_ADMIN.
    EXPECT_THAT(find<Label>(sheet, "privilegeNote")->text(), Has("Requires SUPER."));
    fill(find<TextField>(sheet, "value"), "maybe");
    snapshot(app.window(), "variables-set");
    click(sheet, "set");
    ASSERT_TRUE(eventually([&] { return !topSheet() && !state.isSetting() && !state.isLoading(); }));
    EXPECT_THAT(state.error().value_or(""), Has("maybe"));
    EXPECT_TRUE(shows(page, "maybe"));
    snapshot(app.window(), "variables");

    auto *status = show<KeyValuePage>(ServerSection::status);
    ASSERT_TRUE(eventually([&] { return !status->state().items().empty(); }));
    EXPECT_FALSE(findVisible(status, "edit"));
    snapshot(app.window(), "status");
    EXPECT_FALSE(status->state().isEditable());
}

TEST_F(Monitor, AnotherSessionsPasswordIsMaskedInTheListAndTheKillSheet)
{
    const auto sleeper = MySQLClient::connect(database.profile());
    const QString id = QString::number(*sleeper->connectionID());
    const auto sleeping = std::async(
        std::launch::async, [&] { errorOf([&] { sleeper->query("SELECT SLEEP(1000), PASSWORD('hunter2')"); }); });
    ProcessListState &state = show<ProcessListPage>(ServerSection::processes)->state();
    ASSERT_TRUE(eventually([&] { return rowWith(state, "Id", id) >= 0; }));
    EXPECT_TRUE(eventually([&] { return rowWith(state, "Info", "SELECT SLEEP(1000), PASSWORD('••••••')") >= 0; }));
    state.setSelectedIDs({id});
    const auto plan = state.plan(true);
    ASSERT_EQ(plan.targets.size(), 1u);
    EXPECT_THAT(plan.targets[0].description, testing::Not(Has("hunter2")));
    sleeper->abort();
}

TEST(ProcessListState, HidesOnlyIdleThreadsAndKillsOnlyThoseWithAnId)
{
    ConnectionSession session({});
    ProcessListState state(session);
    const auto listing = [](const QStringList &columns, const std::vector<TextRow> &rows) {
        return QueryResult::fromText(columns, rows);
    };
    const QStringList columns{"Id", "User", "Command"};
    state.showListing(listing(columns, {{"1", "a", "Sleep"},
                                        {"2", "b", "Daemon"},
                                        {"3", "c", "sleep"},
                                        {"4", "d", std::nullopt},
                                        {"5", "event_scheduler", "Query"},
                                        {std::nullopt, "f", "Query"}}));
    EXPECT_EQ(state.shownCount(), 4);
    state.setSelectedIDs({"1", "3", "4", "5"});
    // The hidden idle thread and the server's own are not offered.
    EXPECT_EQ(state.plan(true).targets.size(), 2u);
    state.setHidesSleeping(false);
    EXPECT_EQ(state.shownCount(), 6);
    EXPECT_EQ(state.plan(false).targets.size(), 3u);

    state.showListing(listing({"Id", "User"}, {{"1", "a"}, {"2", "b"}}));
    state.setHidesSleeping(true);
    EXPECT_EQ(state.shownCount(), 2);
    state.showListing(listing({"ID", "User", "Command"}, {{"1", "a", "Query"}}));
    state.setSelectedIDs({"1"});
    EXPECT_TRUE(state.plan(true).targets.empty());
}

TEST(ProcessListState, AListingReadBeforeTheSleepingWereHiddenShowsThemHidden)
{
    ConnectionSession session({});
    ProcessListState state(session);
    const QueryResult listing =
        QueryResult::fromText({"Id", "User", "Command"}, {{"1", "a", "Sleep"}, {"2", "b", "Query"}});
    for (const bool hidden : {true, false}) {
        state.setHidesSleeping(hidden);
        // Read by the worker while the choice was the other one.
        state.showListing(ProcessListState::prepared(listing, session.profile(), !hidden));
        EXPECT_EQ(state.shownCount(), hidden ? 1 : 2);
    }
}

TEST(MonitorReadOnly, KillsAreRefusedAndVariablesCannotBeEdited)
{
    TestDatabase database;
    ConnectionProfile profile = database.profile();
    profile.readOnly = true;
    AppWindow app(profile, {960, 600});
    const auto victim = MySQLClient::connect(database.profile());
    const QString victimID = QString::number(*victim->connectionID());
    HubSections sections;
    sections.server = ServerSection::processes;
    app.session().setSections(sections);
    app.session().open({.kind = Kind::server}, true);
    auto *page = find<ProcessListPage>(app.page<Hub>());
    page->state().setHidesSleeping(false);
    page->state().setSelectedIDs({victimID});
    ASSERT_TRUE(eventually([&] { return !page->state().plan(true).targets.empty(); }));
    click(page, "killQuery");
    click(awaitSheet(), "confirm");
    ASSERT_TRUE(eventually([&] { return page->state().killError().has_value(); }));
    EXPECT_THAT(*page->state().killError(), Has("KILL"));
    EXPECT_TRUE(shows(page, "#" + victimID));
    EXPECT_EQ(victim->scalar("SELECT 1"), "1");

    sections.server = ServerSection::variables;
    app.session().setSections(sections);
    auto *variables = find<KeyValuePage>(app.page<Hub>());
    ASSERT_TRUE(eventually([&] { return !variables->state().items().empty(); }));
    EXPECT_FALSE(findVisible(variables, "edit"));
}

TEST(KeyValueState, SendsNumbersAndSwitchesBareAndAnythingElseQuoted)
{
    for (const char *bare : {"100", "-1", "1e3", "0x1A", "inf", "on", "Off", "1.5"})
        EXPECT_EQ(KeyValueState::valueSQL(bare), bare);
    for (const QString quoted : {" 5", "5 ", "10M", "", "it's", "ON;"})
        EXPECT_EQ(KeyValueState::valueSQL(quoted), SQL::literal(quoted)) << quoted;
}

TEST_F(Monitor, AMaskedStatementFromTheConsoleCannotRunUnedited)
{
    const QString user = uniqueName("masked");
    database.run("CREATE USER " + SQL::literal(user) + "@'%' IDENTIFIED BY 'hunter2-secret'");
    database.run("DROP USER " + SQL::literal(user) + "@'%'");
    auto *page = show<ConsolePage>(ServerSection::console);
    pick(findVisible(page, "filter"), "Everything");
    fill(find<TextField>(page, "search"), "create user");
    ASSERT_TRUE(eventually([&] { return page->state().shown().size() == 1; }));
    const QueryLogEntry entry = page->state().entries()[size_t(page->state().shown()[0])];
    EXPECT_TRUE(entry.isAltered);
    EXPECT_THAT(entry.sql, testing::Not(Has("hunter2")));
    snapshot(app.window(), "console");

    QListView *list = page->list();
    const QModelIndex first = list->model()->index(0, 0);
    ASSERT_TRUE(eventually([&] { return !list->visualRect(first).isEmpty(); }));
    doubleClick(list->viewport(), list->visualRect(first).center());
    QueryDocument *document = app.session().selectedQueryDoc();
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->text().startsWith("-- Not all of what ran"));
    document->runner().request(document->text());
    EXPECT_THAT(document->runner().error().value_or(""), Has("Edit it before running it"));
    EXPECT_FALSE(document->runner().running());
    document->setText(document->text() + " ");
    EXPECT_FALSE(document->isHeld());
}

TEST_F(Monitor, AStatementOfAnotherConnectionOpensInThatConnection)
{
    ConnectionSession &mine = app.session();
    ConnectionSession &other = app.open(sandboxProfile(database.name()));
    ASSERT_NE(&mine, &other);
    other.execute(nullptr, {"DO 'from_the_other'"}, false, {});
    app.model().activate(mine, {.kind = Kind::server});
    auto *page = show<ConsolePage>(ServerSection::console);
    ConsoleState &state = page->state();
    fill(find<TextField>(page, "search"), "from_the_other");
    EXPECT_TRUE(state.shown().empty());
    click(findVisible(page, "thisConnection"));
    ASSERT_TRUE(eventually([&] { return state.shown().size() == 1; }));
    EXPECT_EQ(state.entries()[size_t(state.shown()[0])].connectionID, other.profile().id);

    QListView *list = page->list();
    const QModelIndex first = list->model()->index(0, 0);
    ASSERT_TRUE(eventually([&] { return !list->visualRect(first).isEmpty(); }));
    doubleClick(list->viewport(), list->visualRect(first).center());
    EXPECT_EQ(app.model().activeSession(), &other);
    ASSERT_TRUE(other.selectedQueryDoc());
    EXPECT_EQ(other.selectedQueryDoc()->text(), "DO 'from_the_other'");
}

TEST_F(Monitor, TheConsoleFiltersByOriginConnectionAndText)
{
    database.run("SELECT 'from_tovra' AS x");
    app.session().execute(nullptr, {"DO 'from_action'"}, false, {});
    auto *page = show<ConsolePage>(ServerSection::console);
    ConsoleState &state = page->state();
    const auto sqls = [&] {
        QStringList texts;
        for (const qsizetype i : state.shown())
            texts << state.entries()[size_t(i)].sql;
        return texts;
    };
    ASSERT_TRUE(eventually([&] { return sqls().contains("DO 'from_action'"); }));
    EXPECT_FALSE(sqls().contains("SELECT 'from_tovra' AS x"));
    state.setFilter(ConsoleFilter::all);
    EXPECT_TRUE(sqls().contains("SELECT 'from_tovra' AS x"));
    state.setSearch("FROM_TOVRA");
    EXPECT_EQ(sqls(), QStringList{"SELECT 'from_tovra' AS x"});
    state.setSearch(database.name().toUpper());
    EXPECT_FALSE(sqls().isEmpty());
    state.setSearch("no such text anywhere");
    EXPECT_TRUE(shows(page, "Nothing logged yet"));
    EXPECT_TRUE(shows(page, "0 of"));
    snapshot(app.window(), "console-empty");
}

/// The mark of a statement that writes says what it means when the pointer rests on it, and only there.
TEST_F(Monitor, TheConsolesWriteMarkExplainsItself)
{
    app.session().execute(nullptr, {"CREATE TABLE marked (a INT)", "SELECT 1 AS reads_nothing"}, false, {});
    auto *page = show<ConsolePage>(ServerSection::console);
    ConsoleState &state = page->state();
    const auto row = [&](const QString &sql) {
        const auto &shown = state.shown();
        const auto at = std::ranges::find_if(shown, [&](qsizetype i) { return state.entries()[size_t(i)].sql == sql; });
        return at == shown.end() ? -1 : int(at - shown.begin());
    };
    ASSERT_TRUE(
        eventually([&] { return row("CREATE TABLE marked (a INT)") >= 0 && row("SELECT 1 AS reads_nothing") >= 0; }));
    settle();
    auto *list = find<QListView>(page);
    // The tips that resting along a row's first line brings up.
    const auto tipsAlong = [&](int index) {
        QSet<QString> tips;
        const QRect rect = list->visualRect(list->model()->index(index, 0));
        for (int x = rect.left(); x < rect.left() + rect.width() / 2; x += 2) {
            const QPoint point(x, rect.top() + scaled(4) + scaled(9));
            QHelpEvent event(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
            QApplication::sendEvent(list->viewport(), &event);
            if (QToolTip::isVisible())
                tips << QToolTip::text();
            QToolTip::hideText();
        }
        return tips;
    };
    // A tip fades out after it is hidden, so the row without one goes first.
    EXPECT_TRUE(tipsAlong(row("SELECT 1 AS reads_nothing")).isEmpty());
    EXPECT_EQ(tipsAlong(row("CREATE TABLE marked (a INT)")), QSet<QString>{"Changes data or structure"});
}

TEST_F(Monitor, TheDashboardPollsItsOwnConnectionAndSaysWhyDigestsAreMissing)
{
    auto *page = show<DashboardPage>(ServerSection::dashboard);
    DashboardState &state = page->state();
    ASSERT_TRUE(eventually([&] { return state.rates().has_value(); }));
    EXPECT_EQ(state.history().size(), 1u);
    EXPECT_EQ(state.digestState(), DashboardState::DigestState::switchedOff);
    EXPECT_TRUE(shows(page, "performance_schema is off on this server"));
    EXPECT_TRUE(shows(page, "Live · every 2 s"));
    EXPECT_NE(find<Label>(page, "Queries / sec")->text(), "—");
    snapshot(app.window(), "dashboard");

    // A statement that runs long shows, and its Kill stops it, after asking since it is one of this process's.
    database.loadSample();
    // Runs the statement on a connection of its own, and says when it has ended.
    const auto runElsewhere = [profile = database.profile()](const QString &sql, std::atomic<bool> &isRunning) {
        return std::jthread([profile, sql, &isRunning] {
            try {
                MySQLClient::connect(profile)->query(sql);
            } catch (const Error &) {
            }
            isRunning = false;
        });
    };
    // Other tests share the server, and their long statements show as well: only these two are this test's.
    const QString longOne = "SELECT SLEEP(30) AS long_one", otherOne = "SELECT SLEEP(30) AS other_one";
    // Hidden while nothing runs long.
    auto *list = page->findChild<RowList *>("longRunning");
    ASSERT_TRUE(list);
    const auto ownRows = [&] {
        QStringList titles = rowTitles(list);
        titles.removeIf([&](const QString &title) { return title != longOne && title != otherOne; });
        return titles;
    };
    std::atomic<bool> isSleeping = true;
    std::jthread sleeper = runElsewhere(longOne, isSleeping);
    ASSERT_TRUE(eventually([&] { return ownRows() == QStringList{longOne} && !state.tables().empty(); },
                           std::chrono::seconds(30)));
    clickRow(list, longOne);
    snapshot(app.window(), "dashboard-long");

    // A second statement moves up when the chosen one ends elsewhere: Kill is not moved onto it.
    std::atomic<bool> isWaiting = true;
    std::jthread waiter = runElsewhere(otherOne, isWaiting);
    ASSERT_TRUE(eventually([&] { return ownRows().size() == 2; }, std::chrono::seconds(30)));
    ASSERT_GE(list->currentRow(), 0);
    ASSERT_EQ(list->row(list->currentRow()).title, longOne);
    MySQLClient::connect(database.profile())
        ->query("KILL QUERY " + tovra::field(state.longRunning()[size_t(list->currentRow())], 0));
    ASSERT_TRUE(
        eventually([&] { return !isSleeping && ownRows() == QStringList{otherOne}; }, std::chrono::seconds(20)));
    EXPECT_EQ(list->currentRow(), -1);
    EXPECT_FALSE(find<Button>(page, "kill")->isEnabled());

    clickRow(list, otherOne);
    click(page, "kill");
    click(awaitSheet(), "confirm");
    ASSERT_TRUE(eventually([&] { return !isWaiting; }, std::chrono::seconds(20)));
    EXPECT_TRUE(eventually([&] { return ownRows().isEmpty(); }, std::chrono::seconds(10)));

    click(page, "pause");
    EXPECT_TRUE(shows(page, "Paused"));
    const size_t points = state.history().size();
    QTest::qWait(2500);
    EXPECT_EQ(state.history().size(), points);
    click(page, "pause");
    EXPECT_TRUE(shows(page, "Live · every 2 s"));
}

TEST(DashboardPause, HoldsWhatShowsStillThoughASampleWasUnderWay)
{
    PrivateServer server;
    AppWindow app(server.profile(), {960, 600});
    DashboardState &state = showSection<DashboardPage>(app, ServerSection::dashboard)->state();
    ASSERT_TRUE(eventually([&] { return state.history().size() == 1; }));
    // A server that answers nothing holds the next sample under way.
    server.freeze();
    QTest::qWait(DashboardState::interval + 500);
    state.setPaused(true);
    server.thaw();
    QTest::qWait(1000);
    EXPECT_EQ(state.history().size(), 1u);
    EXPECT_FALSE(state.error());
}

TEST(DashboardFormats, FollowTheirRules)
{
    EXPECT_EQ(DashboardPage::milliseconds(250), "250 ms");
    EXPECT_EQ(DashboardPage::milliseconds(999.4), "999 ms");
    EXPECT_EQ(DashboardPage::milliseconds(1000), "1.0 s");
    EXPECT_EQ(DashboardPage::milliseconds(12345), "12.3 s");
    EXPECT_EQ(DashboardPage::decimal(12.0), "12");
    EXPECT_EQ(DashboardPage::decimal(0.04), "0");
    EXPECT_EQ(DashboardPage::duration(3 * 86400 + 4 * 3600 + 5 * 60), "3d 4h");
    EXPECT_EQ(DashboardPage::duration(65 * 60), "1h 5m");
    EXPECT_EQ(DashboardPage::duration(86400 + 5 * 60), "1d 5m");
    EXPECT_EQ(DashboardPage::duration(30), "0m");
}

} // namespace
} // namespace tovra::test
