#include "Tovra/Workspace/RowInspector.h"

#include "Tovra/Kit/Kit.h"
#include "tests/support/Test.h"
#include "tests/support/widgets/GridDriver.h"

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;

TEST(RowInspector, EditsTheRowThatWasShownWhenTheTextWasTyped)
{
    TestDatabase db(R"(
        CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20), picture BLOB, notes TEXT);
        INSERT INTO t VALUES (1, 'one', 0x89504E470D0A1A0A00, REPEAT('long ', 2000)), (2, 'two', NULL, 'a\r\nb'))");
    AppWindow app(db.profile());
    TableTab *tab = openTable(app, "t");
    DataGrid *grid = tab->grid();
    press("⌥⌘I");
    auto *inspector = find<RowInspector>(app.window());
    EXPECT_TRUE(shows(inspector, "No row selected"));

    click(grid, cellPoint(grid, 0, "id"));
    EXPECT_THAT(visibleText(inspector), testing::AllOf(Has("varchar(20)"), Has("PNG image · 9 bytes")));
    snapshot(inspector, "inspector");
    for (const char *cutShort : {"field:picture", "field:notes"})
        fill(find(inspector, cutShort), "lost\n");
    fill(find(inspector, "field:name"), "dropped");
    press("Esc");
    press("↩");
    EXPECT_FALSE(tab->state().edits().hasChanges());

    fill(find(inspector, "field:name"), "first");
    tab->state().setSelection({1});
    EXPECT_EQ(find<TextField>(inspector, "field:name")->text(), "two");
    click(inspector, "open:picture");
    awaitSheet();
    type("typed");
    click(topSheet(), "Save");
    fill(find(inspector, "field:name"), "second");
    press("⌘S");
    click(awaitSheet(), "Commit");
    awaitIdle(tab->state());
    EXPECT_THAT(db.rows("SELECT name, LENGTH(picture), LENGTH(notes) FROM t"),
                ElementsAre("first|9|10000", "second|5|4"));

    grid->setFocus();
    press("Space");
    EXPECT_FALSE(findVisible<RowInspector>(app.window()));
}
