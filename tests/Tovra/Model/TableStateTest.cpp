#include "Tovra/Model/TableState.h"

#include "Tovra/Model/ConnectionSession.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;

namespace {

using Op = TableQuery::FilterOp;

class TableStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        session.connectToServer();
        drain();
    }

    /// Waits for what is queued, and for what its answers queue.
    void drain()
    {
        for (int round = 0; round < 3; ++round) {
            const Task task = session.run(
                &session, {.givesWay = true}, [](MySQLClient &) {}, [](auto) {});
            ASSERT_TRUE(eventually([&] { return !task.isRunning(); }));
        }
    }

    TableState &loaded(const QString &table)
    {
        TableState &state = session.tableState(db.name(), table);
        state.load();
        drain();
        return state;
    }

    bool serverRuns(const QString &pattern)
    {
        return eventually([&] {
            return !db.rows("SELECT 1 FROM information_schema.PROCESSLIST WHERE ID <> CONNECTION_ID() AND DB = '"
                            + db.name() + "' AND INFO LIKE '" + pattern + "'")
                        .isEmpty();
        });
    }

    QStringList titles(TableState &state, qsizetype row, qsizetype column)
    {
        QStringList titles;
        for (const GridAction &action : state.cellActions(row, column))
            titles << (action.separatorBefore ? "-" : "") + action.title;
        return titles;
    }

    TestDatabase db{R"(
        CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(60));
        INSERT INTO t SELECT seq, CONCAT('n', seq) FROM seq_1_to_700;
        CREATE TABLE loose (id INT PRIMARY KEY) ENGINE = MyISAM;
        INSERT INTO loose VALUES (1);
        CREATE TABLE parent (a BINARY(2), b INT, PRIMARY KEY (a, b));
        CREATE TABLE child (id INT PRIMARY KEY, x BINARY(2), y INT, FOREIGN KEY (x, y) REFERENCES parent (a, b));
        INSERT INTO parent VALUES (0x00FF, 1), (0x00FE, 1), (0x00FF, 2);
        INSERT INTO child VALUES (1, 0x00FF, 1), (2, 0x00FF, NULL))"};
    ConnectionSession session{db.profile()};
};

} // namespace

TEST_F(TableStateTest, NamesWithDotsDoNotShareAState)
{
    EXPECT_NE(&session.tableState("a.b", "c"), &session.tableState("a", "b.c"));
    EXPECT_NE(&session.tableState("a", "t"), &session.tableState("a", "T"));
    EXPECT_EQ(&session.tableState("a", "t"), &session.tableState("a", "t"));
}

TEST_F(TableStateTest, TheLatestLoadWinsAndAFailedOneKeepsThePageItDescribes)
{
    TableState &state = loaded("t");
    state.applyFilters({{{}, Op::raw, "SLEEP(200)"}});
    ASSERT_TRUE(serverRuns("%SLEEP%"));
    state.applyFilters({{"id", Op::greater, "50"}});
    state.turnPage(1);
    drain();
    EXPECT_EQ(state.value(0, 0), "351");
    EXPECT_EQ(state.total(), 650);

    state.setFilters({{{}, Op::raw, "no such"}});
    state.turnPage(1);
    drain();
    EXPECT_THAT(state.error(), Has("SQL syntax"));
    EXPECT_EQ(state.query().page, 1);
    EXPECT_EQ(state.shownQuery()->page, 1);
    EXPECT_EQ(state.value(0, 0), "351");

    state.applyFilters({{{}, Op::raw, "SLEEP(200)"}});
    ASSERT_TRUE(serverRuns("%SLEEP%"));
    state.edit(0, 1, "typed during the load");
    state.stop();
    drain();
    EXPECT_THAT(state.error(), Has("Stopped. The rows shown are from the last load"));
    EXPECT_FALSE(state.edits().hasChanges());
    EXPECT_TRUE(state.canEdit());
}

TEST_F(TableStateTest, ACountGivesWayAndIsTakenUpAgain)
{
    // Only the count reads as far as row 700, where it waits for the lock.
    db.run("DO GET_LOCK(DATABASE(), 0)");
    TableState &state = session.tableState(db.name(), "t");
    state.applyFilters({{{}, Op::raw, "IF(name = 'n700', GET_LOCK(DATABASE(), 200), 1)"}});
    ASSERT_TRUE(serverRuns("SELECT COUNT%"));
    EXPECT_EQ(state.rowCount(), 300);

    TableState &other = session.tableState(db.name(), "loose");
    other.load();
    ASSERT_TRUE(eventually([&] { return other.isLoaded(); }));
    EXPECT_EQ(state.total(), std::nullopt);
    db.run("DO RELEASE_LOCK(DATABASE())");
    EXPECT_TRUE(eventually([&] { return state.total() == 700; }));
}

TEST_F(TableStateTest, SavedEditsAreNoLongerPendingWhenTheReloadFails)
{
    TableState &state = loaded("t");
    state.setFilters({{{}, Op::raw, "no such"}});
    state.edit(0, 1, "first");
    state.addRow();
    state.edit(300, 0, "701");
    EXPECT_TRUE(state.commit());
    EXPECT_FALSE(state.commit());
    state.edit(1, 1, "typed during the commit");
    drain();

    EXPECT_THAT(state.error(), Has("SQL syntax"));
    EXPECT_FALSE(state.edits().hasChanges());
    EXPECT_FALSE(state.isEditable());
    EXPECT_EQ(state.value(0, 1), "first");
    EXPECT_THAT(db.rows("SELECT * FROM t WHERE id IN (1, 2, 701)"), ElementsAre("1|first", "2|n2", "701|NULL"));
}

TEST_F(TableStateTest, ATableThatCannotRollBackIsNotCalledUnchanged)
{
    TableState &state = loaded("loose");
    for (const char *id : {"2", "1"}) {
        state.addRow();
        state.edit(state.rowCount() - 1, 0, id);
    }
    state.commit();
    drain();
    EXPECT_THAT(state.error(), testing::AllOf(Has("couldn't be rolled back"), testing::Not(Has("Nothing was saved"))));
    EXPECT_TRUE(state.mayBeSaved());
    EXPECT_EQ(state.edits().changeCount(), 2);
}

TEST_F(TableStateTest, NothingDropsPendingEditsWithoutAsking)
{
    TableState &child = loaded("child");
    TableState &state = loaded("t");
    session.openFiltered(db.name(), "t", {}, child.tab());
    drain();
    state.edit(0, 1, "kept");

    const std::function<void()> actions[] = {
        [&] { state.load(); },
        [&] { state.sort("name"); },
        [&] { state.turnPage(1); },
        [&] { state.cellActions(0, 0).back().run(); },
        [&] {
            session.openFiltered(db.name(), "t", {{"id", Op::equals, "5"}}, child.tab());
        },
    };
    const TableQuery before = state.query();
    for (const auto &action : actions) {
        action();
        EXPECT_TRUE(state.isAskingToDiscard());
        state.answerDiscard(false);
        drain();
        EXPECT_EQ(state.value(0, 1), "kept");
        EXPECT_EQ(state.query(), before);
    }
    emit session.tableRowsChanged(db.name(), "t");
    state.loadIfNeeded();
    session.goToCrumb(state.tab(), 1);
    EXPECT_FALSE(state.isAskingToDiscard() || state.isLoading());

    actions[4]();
    state.answerDiscard(true);
    drain();
    EXPECT_EQ(state.value(0, 1), "n5");
    EXPECT_EQ(session.fkTrail(state.tab()).crumbs.back().label(), "t (id = 5)");
}

TEST_F(TableStateTest, TheSelectionLosesRowsThatGo)
{
    TableState &state = loaded("loose");
    state.addRow();
    state.addRow();
    state.edit(2, 0, "7");
    state.setSelection({0, 1});
    state.deleteRows(state.selection());
    EXPECT_EQ(state.selection(), RowSet{0});
    EXPECT_EQ(state.mark(0, 0), CellMark::deleted);
    EXPECT_EQ(state.value(1, 0), "7");

    state.setSelection({1});
    state.discard();
    EXPECT_EQ(state.selection(), RowSet{});
}

TEST_F(TableStateTest, EditsNeverReachAnotherServerOrAResetTable)
{
    TableState &state = loaded("t");
    TableState &other = loaded("loose");
    state.edit(0, 1, "meant for the old rows");
    other.deleteRows({0});
    session.resetTableStates(db.name(), "t");
    EXPECT_FALSE(state.edits().hasChanges() || state.isLoaded());
    EXPECT_TRUE(other.edits().hasChanges());

    ConnectionProfile profile = db.profile();
    profile.name = "Renamed";
    session.reconnectWith(profile);
    EXPECT_TRUE(other.edits().hasChanges());
    profile.host = "localhost";
    session.reconnectWith(profile);
    EXPECT_FALSE(other.commit());
    EXPECT_EQ(other.rowCount(), 0);
    EXPECT_FALSE(other.isLoaded());
}

TEST_F(TableStateTest, FollowsCompositeBinaryKeysBothWays)
{
    TableState &child = loaded("child");
    child.sort("id");
    drain();
    EXPECT_EQ(child.linkColumns(), (std::set<qsizetype>{1, 2}));
    EXPECT_THAT(titles(child, 0, 2),
                ElementsAre("Open parent where a = 0x00FF, b = 1", "-Filter: y = 1", "Exclude: y ≠ 1"));
    EXPECT_THAT(titles(child, 1, 2), ElementsAre("Filter: y IS NULL", "Exclude: y IS NOT NULL"));

    child.follow(0, 1);
    drain();
    TableState &parent = session.tableState(db.name(), "parent");
    EXPECT_EQ(session.selectedResult(), &parent);
    ASSERT_EQ(parent.rowCount(), 1);
    EXPECT_EQ(parent.value(0, 0), "0x00FF");

    EXPECT_EQ(titles(parent, 0, 0).first(), "Rows in child referencing this (x, y)");
    parent.cellActions(0, 0).front().run();
    drain();
    EXPECT_EQ(child.rowCount(), 1);
    EXPECT_EQ(session.fkTrail(child.tab()).crumbs.size(), 3u);

    // Each tab keeps the way that led to it, and shows its own step.
    session.goToCrumb(child.tab(), 0);
    drain();
    EXPECT_EQ(child.rowCount(), 2);
    EXPECT_EQ(session.fkTrail(child.tab()).index, 0);
    EXPECT_EQ(session.fkTrail(parent.tab()), (FKTrail{{{child.tab()}, {parent.tab(), parent.query().filters}}, 1}));

    // A step after the one shown is no anchor, so following on from the child starts a new trail.
    child.follow(0, 1);
    drain();
    ASSERT_EQ(session.fkTrail(parent.tab()).crumbs.size(), 2u);
    EXPECT_EQ(session.fkTrail(parent.tab()).crumbs.front().tab, child.tab());
    parent.cellActions(0, 0).front().run();
    drain();
    EXPECT_EQ(session.fkTrail(child.tab()).crumbs.size(), 3u);
    EXPECT_EQ(session.fkTrail(child.tab()).index, 2);
}

TEST_F(TableStateTest, AJoinsColumnsLeadToTheirOwnTablesKeys)
{
    ResultState result(session, *session.selectedTab());
    result.setRows({db.client().query("SELECT b.y, a.y AS second, a.x AS first, 1 FROM child a JOIN child b "
                                      "ON a.id = 1 AND b.id = 2")});
    EXPECT_FALSE(result.isEditable());
    EXPECT_FALSE(result.note());
    EXPECT_TRUE(result.cellActions(0, 0).empty());
    EXPECT_TRUE(result.cellActions(0, 3).empty());
    result.follow(0, 2);
    drain();
    EXPECT_EQ(session.selectedResult()->rowCount(), 1);
    EXPECT_EQ(session.fkTrail(*session.selectedTab()).crumbs.front().label(), "query");
}
