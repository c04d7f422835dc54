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

TEST(RowInspector, AWideRowReachesEveryColumnByTabAndEditsTheOneTyped)
{
    constexpr int count = 240;
    QStringList columns{"c0 INT PRIMARY KEY"}, values{"0"};
    for (int column = 1; column < count; ++column) {
        columns << QString("c%1 INT").arg(column);
        values << QString::number(column * 10);
    }
    TestDatabase db("CREATE TABLE wide (" + columns.join(", ") + "); INSERT INTO wide VALUES (" + values.join(", ")
                    + "), (" + values.join(", ").replace(QRegularExpression("^0,"), "1,") + ")");
    AppWindow app(db.profile(), {960, 600});
    TableTab *tab = openTable(app, "wide");
    press("⌥⌘I");
    auto *inspector = find<RowInspector>(app.window());
    click(tab->grid(), cellPoint(tab->grid(), 0, "c1"));
    // Only what is on screen is made.
    EXPECT_LT(inspector->findChildren<TextField *>().size(), 30);

    // Tab goes through every field in the order of the columns, each showing its own column of the row.
    find(inspector, "field:c0")->setFocus();
    for (int column = 1; column < count; ++column) {
        press("Tab");
        press("Tab");
        ASSERT_EQ(focused()->objectName(), QString("field:c%1").arg(column));
        ASSERT_EQ(static_cast<TextField *>(focused())->text(), QString::number(column * 10)) << column;
    }
    snapshot(app.window(), "inspector-wide-end");
    press("Tab");
    EXPECT_FALSE(inspector->isAncestorOf(focused()));
    find(inspector, "field:c239")->setFocus();
    for (const int column : {238, 237}) {
        press("⇧Tab");
        press("⇧Tab");
        EXPECT_EQ(focused()->objectName(), QString("field:c%1").arg(column));
    }
    EXPECT_LT(inspector->findChildren<TextField *>().size(), 30);

    // What is typed goes to the field's own column even once it is scrolled out of sight and back.
    type("5");
    for (const int notches : {2, -5, 3})
        turnWheel(find(inspector, "inspectorFields"), notches);
    EXPECT_TRUE(focused()->visibleRegion().isEmpty());
    EXPECT_EQ(focused()->objectName(), "field:c237");
    EXPECT_EQ(static_cast<TextField *>(focused())->text(), "5");
    press("↩");
    // A notch moves three fields; the list goes back to the top.
    for (int notch = 0; notch < 90; ++notch)
        turnWheel(find(inspector, "inspectorFields"), 1);
    EXPECT_EQ(find<TextField>(inspector, "field:c1")->text(), "10");
    fill(find(inspector, "field:c0"), "9\n");
    press("⌘S");
    click(awaitSheet(), "Commit");
    awaitIdle(tab->state());
    EXPECT_THAT(db.rows("SELECT c0, c1, c236, c237, c238 FROM wide ORDER BY c0"),
                ElementsAre("1|10|2360|2370|2380", "9|10|2360|5|2380"));
}
