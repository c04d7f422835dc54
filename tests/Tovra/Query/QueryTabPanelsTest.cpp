#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Library/LibraryList.h"
#include "Tovra/Model/QueryRunner.h"
#include "tests/support/ScriptedProvider.h"
#include "tests/support/widgets/AppWindow.h"

namespace tovra::test {

namespace {

/// In the smallest window, with the largest text.
class QueryTabPanelsTest : public testing::Test
{
protected:
    QueryTabPanelsTest()
    {
        Settings::shared().set(Preferences::appTextScale, 1.3);
        settle();
    }

    QueryDocument &document() { return *app.model().activeQueryDoc(); }

    bool getsRows()
    {
        const QueryRunner &runner = document().runner();
        return eventually([&] { return !runner.running() && runner.results().selected(); }) && !runner.error();
    }

    TestDatabase database{"CREATE TABLE people (id INT PRIMARY KEY, email TEXT); "
                          "INSERT INTO people VALUES (1, 'a@example.com'), (2, 'b@example.com')"};
    AppWindow app{database.profile(), {960, 600}};
};

TEST_F(QueryTabPanelsTest, TheMenusFormatUndoAndFindInTheEditor)
{
    type("select id,email from people p where p.");
    snapshot(app.window(), "small-completion");
    type("id=1");
    press("⌘I");
    EXPECT_THAT(document().text(), Has("\nFROM people p\n"));
    choose(app.window(), {"Edit", "Find", "Find and Replace…"});
    type("id");
    EXPECT_TRUE(shows(app.window(), " of 2"));
    snapshot(app.window(), "small-find");
    press("Esc");
    choose(app.window(), {"Edit", "Undo"});
    EXPECT_EQ(document().text(), "select id,email from people p where p.id=1");
    EXPECT_EQ(focused(), app.page<SQLTextView>());
    choose(app.window(), {"Edit", "Redo"});
    EXPECT_THAT(document().text(), Has("\nFROM people p\n"));
}

TEST_F(QueryTabPanelsTest, TheAssistantRepairsAFailedQuery)
{
    const ScriptedProvider provider({{"```sql\nSELECT address FROM people\n```"},
                                     {"The column is called `email`.\n```sql\nSELECT email FROM people\n```"}});
    app.model().setAI(provider.config());
    document().setText("SELECT mail FROM people;");
    press("⌘↩");
    ASSERT_TRUE(shows(app.window(), "Fix with AI"));
    click(app.window(), "Fix with AI");
    EXPECT_TRUE(shows(app.window(), "The server accepts this query, after 1 repair."));
    snapshot(app.window(), "small-ai");
    click(app.window(), "Replace Query");
    EXPECT_EQ(document().text(), "SELECT email FROM people;");
    press("⌘↩");
    EXPECT_TRUE(getsRows());

    click(app.window(), "AI settings");
    snapshot(app.window(), "small-ai-settings");
    press("Esc");
    press("⌘J");
    EXPECT_FALSE(findVisible(app.window(), "aiPanel"));
}

TEST_F(QueryTabPanelsTest, TheAssistantIsAskedAboutAPlan)
{
    const ScriptedProvider provider({{"It reads every row."}});
    app.model().setAI(provider.config());
    document().setText("SELECT id FROM people WHERE email = 'x'");
    document().runner().explain(document().text());
    ASSERT_TRUE(shows(app.window(), "Execution plan"));
    click(app.window(), "Ask AI why");
    ASSERT_TRUE(shows(app.window(), "It reads every row."));
    EXPECT_THAT(provider.chats().at(0).body, testing::AllOf(Has("WHERE email = 'x'"), Has("query_block")));
    snapshot(app.window(), "small-ai-plan");
}

TEST_F(QueryTabPanelsTest, AQuerySavedInAFolderRunsAfterARestart)
{
    document().setText("SELECT email FROM people");
    press("⇧⌘S");
    type("Addresses");
    click(awaitSheet(), "New folder");
    type("Reports/Daily");
    snapshot(app.window(), "small-save");
    press("↩");

    app.restart();
    app.awaitConnected();
    click(app.window(), "History");
    pick(find(topPopover(), "libraryTab"), "Saved");
    // The saved queries are read once the list asks for them.
    ASSERT_TRUE(shows(topPopover(), "Addresses"));
    auto *list = find<LibraryList>(topPopover());
    ASSERT_EQ(rowTitles(list), (QStringList{"Reports", "Daily", "Addresses"}));
    snapshot(app.window(), "small-library");
    click(list, list->actionArea(2, 0).center());
    EXPECT_TRUE(getsRows());

    click(app.window(), "History");
    EXPECT_TRUE(shows(topPopover(), "SELECT email FROM people"));
    snapshot(app.window(), "small-history");
}

} // namespace

} // namespace tovra::test
