#include "Tovra/Model/DesignState.h"

#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/TableState.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using namespace tovra::test;

namespace {

class DesignStateTest : public testing::Test
{
protected:
    void SetUp() override { session.connectToServer(); }

    DesignState &loaded(const QString &table)
    {
        DesignState &state = session.designState(WorkspaceTab::design(db.name(), table));
        state.load();
        EXPECT_TRUE(eventually([&] { return !state.isLoading(); }));
        return state;
    }

    TestDatabase db{"CREATE TABLE items (id INT PRIMARY KEY, name VARCHAR(40)); CREATE SEQUENCE numbers"};
    ConnectionSession session{db.profile()};
};

} // namespace

TEST_F(DesignStateTest, ANewTableIsOneCreateUntilItExists)
{
    DesignState &state = session.designState(WorkspaceTab::newTable());
    EXPECT_TRUE(state.isNew());
    ASSERT_EQ(state.statements().size(), 1);
    EXPECT_TRUE(state.statements().front().startsWith("CREATE TABLE `" + db.name() + "`.`new_table`"));
    EXPECT_TRUE(state.canApply());

    int changes = 0;
    QObject::connect(&state, &DesignState::changed, [&] { ++changes; });
    state.setSection(DesignState::Section::columns);
    state.editDesign([](TableDesign &) { return false; });
    EXPECT_EQ(changes, 0);

    // A table that hasn't been read yet has no columns, so it can't be created either.
    DesignState &unread = session.designState(WorkspaceTab::design(db.name(), "items"));
    EXPECT_TRUE(unread.isNew());
    EXPECT_FALSE(unread.canApply());
}

TEST_F(DesignStateTest, ALoadedTableHasNothingPendingUntilEditedAndReverted)
{
    DesignState &state = loaded("items");
    EXPECT_TRUE(state.error().isEmpty()) << state.error();
    EXPECT_FALSE(state.isNew());
    EXPECT_TRUE(state.statements().isEmpty());
    EXPECT_FALSE(state.canApply());

    state.editDesign([](TableDesign &design) { return std::exchange(design.comment, "stock") != "stock"; });
    EXPECT_EQ(state.statements(), QStringList{"ALTER TABLE `" + db.name() + "`.`items`\n  COMMENT='stock'"});
    state.revert();
    EXPECT_TRUE(state.statements().isEmpty());

    // A designer is for tables: a sequence has none, and a missing table is an error.
    EXPECT_THAT(loaded("numbers").error(), Has("sequence"));
    EXPECT_FALSE(loaded("missing").error().isEmpty());
    EXPECT_TRUE(loaded("missing").isNew());
}

TEST_F(DesignStateTest, ClosingTheTabDropsItsDesign)
{
    const WorkspaceTab tab = WorkspaceTab::design(db.name(), "items");
    session.open(tab, true);
    QPointer<DesignState> state = &session.designState(tab);
    session.close(tab);
    EXPECT_TRUE(eventually([&] { return state.isNull(); }));
    EXPECT_NE(&session.designState(tab), nullptr);
}

TEST_F(DesignStateTest, ATableMadeOrRenamedUnderAnOldNameShowsNoneOfTheOldTablesEdits)
{
    // Rows of an x and a y that another client dropped since, with an edit staged on each.
    db.run("CREATE TABLE x (id INT PRIMARY KEY); INSERT INTO x VALUES (1); CREATE TABLE y LIKE x; INSERT INTO y SELECT "
           "* FROM x");
    for (const char *table : {"x", "y"}) {
        TableState &rows = session.tableState(db.name(), table);
        rows.load();
        ASSERT_TRUE(eventually([&] { return rows.isLoaded() && !rows.isBusy(); }));
        rows.edit(0, 0, "2");
        ASSERT_TRUE(rows.edits().hasChanges());
    }
    db.run("DROP TABLE x, y");

    const auto applied = [&](DesignState &design) {
        std::optional<bool> saved;
        design.apply(design.review(), [&](bool done) { saved = done; });
        return eventually([&] { return saved.has_value(); }) && *saved;
    };
    DesignState &created = session.designState(WorkspaceTab::newTable());
    created.editDesign([](TableDesign &design) { return std::exchange(design.name, "x") != "x"; });
    ASSERT_TRUE(applied(created)) << created.error();
    DesignState &renamed = loaded("items");
    renamed.editDesign([](TableDesign &design) { return std::exchange(design.name, "y") != "y"; });
    ASSERT_TRUE(applied(renamed)) << renamed.error();

    for (const char *table : {"x", "y"}) {
        const TableState &rows = session.tableState(db.name(), table);
        EXPECT_FALSE(rows.edits().hasChanges()) << table;
        EXPECT_FALSE(rows.isLoaded()) << table;
    }
}
