#include "Tovra/Model/Preferences.h"
#include "Tovra/Table/TableTab.h"
#include "TovraCore/Platform/Settings.h"
#include "tests/Tovra/Designer/DesignerFixture.h"
#include "tests/support/widgets/GridDriver.h"

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;

namespace {

enum ColumnCell { nameCell, typeCell, nullCell, autoIncrementCell, defaultCell, commentCell };
enum KeyCell { keyName, keyColumns, keyTable, keyRefColumns, keyDelete, keyUpdate };

using DesignerTest = DesignerFixture;

} // namespace

TEST_F(DesignerTest, CreatesATableThenRenamesItAndChangesItWithItsRowsIntact)
{
    launch();
    choose(app->window(), {"Database", "New Table"});
    TableDesigner *designer = app->page<TableDesigner>();
    EXPECT_EQ(status(designer), "New table");
    EXPECT_THAT(visibleText(designer), testing::Not(Has("Revert")));
    EXPECT_TRUE(app->tabTitles().contains("new_table")) << app->tabTitles().join(", ").toStdString();
    fill(find(designer, "newTableName"), "orders");
    EXPECT_TRUE(app->tabTitles().contains("orders")) << "the tab is titled with the name being typed";
    click(designer, "Add Column");
    DesignList *columns = list(designer, "columns");
    editCell(columns, 3, nameCell, "customer_id");
    editCell(columns, 3, typeCell, "bigint");
    snapshot(app->window(), "designer-new");

    click(find(designer, "apply"));
    QPointer<Sheet> confirmation = awaitSheet();
    EXPECT_TRUE(shows(confirmation, "Create table orders?"));
    click(confirmation, "confirm");
    EXPECT_TRUE(toasts("Saved orders"));
    EXPECT_THAT(columnsOf("orders"), ElementsAre("id bigint(20) unsigned", "created_at timestamp",
                                                 "updated_at timestamp", "customer_id bigint(20)"));
    // The new table's data tab is open, and the designer is now the designer of an existing table.
    EXPECT_EQ(session().selectedTab(), WorkspaceTab::table(db.name(), "orders"));
    EXPECT_FALSE(designer->state().isNew());
    EXPECT_TRUE(eventually([&] { return status(designer) == "No changes"; })) << status(designer);

    db.run("INSERT INTO orders (id, customer_id) VALUES (10, 1), (11, 2)");
    // The table tab's Structure mode edits the same design as the designer.
    auto *tab = app->page<TableTab>();
    pick(find(tab, "mode"), "Structure");
    designer = find<TableDesigner>(tab);
    ASSERT_TRUE(eventually([&] { return designer->state().original().has_value(); }));
    section(designer, "Options");
    fill(find(designer, "tableName"), "purchases");
    section(designer, "Columns");
    columns = list(designer, "columns");
    editCell(columns, 3, typeCell, "bigint unsigned");
    click(designer, "Add Column");
    editCell(columns, 4, nameCell, "note");
    editCell(columns, 4, typeCell, "varchar(20)");
    section(designer, "Foreign Keys");
    click(designer, "Add Foreign Key");
    DesignList *keys = list(designer, "foreignKeys");
    EXPECT_EQ(keys->rows()->text(0, keyName), "fk_purchases_1");
    EXPECT_EQ(keys->rows()->chips(0, keyRefColumns), QStringList{"id"});
    chooseInCell(keys, 0, keyColumns, "id"); // takes it away
    chooseInCell(keys, 0, keyColumns, "customer_id");
    chooseInCell(keys, 0, keyDelete, "CASCADE");
    EXPECT_EQ(status(designer), "1 statement pending");
    snapshot(app->window(), "designer-foreign-keys");

    // The customers' key is unsigned now, which theirs isn't: the server refuses the key, and nothing is lost.
    applyAndConfirm(designer);
    EXPECT_TRUE(fails(designer, "errno: 150"));
    EXPECT_THAT(db.rows("SELECT id, customer_id FROM orders"), ElementsAre("10|1", "11|2"));
    // Revert puts the design back as the server holds it, and the refusal goes with the edits.
    const TableDesign refused = designer->state().design();
    click(designer, "Revert");
    EXPECT_THAT(status(designer), testing::Not(Has("errno: 150")));
    EXPECT_TRUE(designer->state().error().isEmpty());
    designer->state().setDesign(refused);
    section(designer, "Columns");
    editCell(columns, 3, typeCell, "bigint");
    applyAndConfirm(designer);
    EXPECT_TRUE(toasts("Saved purchases"));
    EXPECT_THAT(db.rows("SELECT id, customer_id FROM purchases"), ElementsAre("10|1", "11|2"));
    EXPECT_THAT(columnsOf("purchases"), testing::Contains("note varchar(20)"));
    EXPECT_EQ(db.value("SELECT DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                       "CONSTRAINT_SCHEMA = DATABASE() AND TABLE_NAME = 'purchases'"),
              "CASCADE");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                       "TABLE_NAME = 'orders'"),
              "0");
    // The tabs follow the new name.
    EXPECT_TRUE(session().hasTab(WorkspaceTab::table(db.name(), "purchases")));
    EXPECT_FALSE(session().hasTab(WorkspaceTab::table(db.name(), "orders")));
    // The design moved along, and the tab under the new name shows it in the same mode.
    EXPECT_EQ(session().designState(WorkspaceTab::design(db.name(), "purchases")).table(), "purchases");
    EXPECT_TRUE(session().tableState(db.name(), "purchases").showsStructure());
}

TEST_F(DesignerTest, AForeignKeyWhoseReAddFailedIsAddedByTheNextApply)
{
    launch();
    TableDesigner *designer = design("items");
    section(designer, "Foreign Keys");
    chooseInCell(list(designer, "foreignKeys"), 0, keyDelete, "CASCADE");
    section(designer, "Columns");
    click(designer, "Add Column");
    editCell(list(designer, "columns"), 4, typeCell, "no_such_type");
    EXPECT_EQ(status(designer), "2 statements pending");

    applyAndConfirm(designer);
    // The key was dropped by the first statement; the second, which adds it again, failed.
    EXPECT_TRUE(fails(designer, "no_such_type"));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                       "CONSTRAINT_SCHEMA = DATABASE()"),
              "0");
    EXPECT_EQ(designer->state().design().foreignKeys.front().onDelete, "CASCADE"); // the edits stay

    editCell(list(designer, "columns"), 4, typeCell, "int");
    ASSERT_EQ(designer->state().statements().size(), 1);
    EXPECT_THAT(designer->state().statements().front().toStdString(), testing::HasSubstr("ADD CONSTRAINT `fk_owner`"));
    applyAndConfirm(designer);
    EXPECT_TRUE(toasts("Saved items"));
    EXPECT_EQ(db.value("SELECT DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                       "CONSTRAINT_SCHEMA = DATABASE()"),
              "CASCADE");
    EXPECT_THAT(columnsOf("items"), testing::Contains("column_5 int(11)"));
}

TEST_F(DesignerTest, ApplyingTwiceRunsOnce)
{
    launch();
    TableDesigner *designer = design("items");
    click(designer, "Add Column");
    // The open transaction holds the table, so the ALTER waits while the keys are pressed again.
    db.run("START TRANSACTION; SELECT * FROM items");
    applyAndConfirm(designer);
    ASSERT_TRUE(eventually([&] { return designer->state().isApplying(); }));
    EXPECT_FALSE(find(designer, "apply")->isEnabled());
    press("⌘S");
    EXPECT_FALSE(topSheet());
    designer->state().apply(designer->state().review());
    db.run("COMMIT");
    EXPECT_TRUE(toasts("Saved items"));
    EXPECT_EQ(status(designer), "No changes");
    EXPECT_THAT(columnsOf("items"), ElementsAre("id int(11)", "name varchar(40)", "size int(11)",
                                                "customer_id bigint(20)", "column_5 varchar(255)"));
}

TEST_F(DesignerTest, RefusesWhatWouldChangeATableThatMovedOrHasUnsavedRows)
{
    launch();
    TableDesigner *designer = design("items");
    click(designer, "Add Column");
    db.run("ALTER TABLE items ADD COLUMN sneaky INT");
    applyAndConfirm(designer);
    EXPECT_TRUE(fails(designer, "items was changed on the server after it was loaded"));
    EXPECT_THAT(columnsOf("items"), testing::Not(testing::Contains("column_5 varchar(255)")));

    // Revert shows the table as it is now.
    click(designer, "Revert");
    ASSERT_TRUE(eventually([&] { return designer->state().design().columns.size() == 5; }));

    // A table tab whose rows have unsaved edits refuses changes of its structure.
    TableTab *tab = openTable(*app, "items");
    typeIntoCell(tab->grid(), 0, "size", "7\n");
    pick(find(tab, "mode"), "Structure");
    designer = find<TableDesigner>(tab);
    ASSERT_TRUE(eventually([&] { return designer->state().original().has_value(); }));
    editCell(list(designer, "columns"), 1, commentCell, "what it is");
    applyAndConfirm(designer);
    EXPECT_TRUE(fails(designer, "unsaved edits"));
    EXPECT_EQ(db.value("SELECT COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                       "AND TABLE_NAME = 'items' AND COLUMN_NAME = 'name'"),
              "");
    snapshot(app->window(), "designer-refused");
}

TEST_F(DesignerTest, ANarrowingChangeFailsEvenWithoutStrictModeAndSaysSoFirst)
{
    launch();
    bool set = false;
    session().execute(&session(), {"SET SESSION sql_mode = ''"}, false, [&](auto) { set = true; });
    ASSERT_TRUE(eventually([&] { return set; }));
    TableDesigner *designer = design("items");
    editCell(list(designer, "columns"), 1, typeCell, "varchar(3)");

    click(find(designer, "apply"));
    QPointer<Sheet> confirmation = awaitSheet();
    // The server counts the rows that it would refuse.
    const Label *losses = find<Label>(confirmation, "dataLosses");
    EXPECT_TRUE(eventually([&] {
        return losses->text()
               == "Narrows name from varchar(40) to varchar(3): 3 of 3 rows don't fit, so the server "
                  "will refuse the change";
    })) << losses->text();
    snapshot(confirmation, "designer-data-loss");
    click(confirmation, "confirm");
    EXPECT_TRUE(fails(designer, "for column 'name'"));
    EXPECT_THAT(db.rows("SELECT name FROM items ORDER BY id"), ElementsAre("tent", "stove", "lamp"));

    // The session's own mode is back as it was.
    std::optional<QString> mode;
    Task task = session().run(
        &session(), {}, [](MySQLClient &client) { return client.scalar("SELECT @@SESSION.sql_mode").value_or("?"); },
        [&](Outcome<QString> value) { mode = value ? *value : value.error(); });
    ASSERT_TRUE(eventually([&] { return mode.has_value(); }));
    EXPECT_EQ(*mode, "");
}

TEST_F(DesignerTest, TheReviewSaysWhatTheApplyWillRoundBeforeItsRunDoesIt)
{
    db.run("CREATE TABLE prices (id INT PRIMARY KEY, amount DECIMAL(5,2)); "
           "INSERT INTO prices VALUES (1, 1.25), (2, 2.50), (3, NULL)");
    launch();
    TableDesigner *designer = design("prices");
    editCell(list(designer, "columns"), 1, typeCell, "decimal(5,1)");

    click(designer, "Preview SQL");
    QPointer<Sheet> review = awaitSheet();
    const Label *losses = find<Label>(review, "dataLosses");
    EXPECT_TRUE(eventually([&] {
        return losses->text() == "Rounds amount from decimal(5,2) to decimal(5,1): 1 of 3 rows changes";
    })) << losses->text();
    snapshot(review, "designer-review-rounds");
    // Return closes the review rather than running what writes.
    press("↩");
    EXPECT_TRUE(eventually([&] { return !review || !review->isVisible(); }));
    EXPECT_THAT(db.rows("SELECT amount FROM prices ORDER BY id"), ElementsAre("1.25", "2.50", "NULL"));
    click(designer, "Preview SQL");
    review = awaitSheet();
    click(review, "confirm");
    EXPECT_TRUE(toasts("Saved prices"));
    EXPECT_THAT(db.rows("SELECT amount FROM prices ORDER BY id"), ElementsAre("1.3", "2.5", "NULL"));
}

TEST_F(DesignerTest, EditsColumnsIndexesAndOptionsInPlace)
{
    launch();
    TableDesigner *designer = design("items");
    DesignList *columns = list(designer, "columns");
    const DesignRows &rows = *columns->rows();

    editCell(columns, 1, nameCell, "title");
    EXPECT_EQ(rows.dot(1)->second, "Renamed from name");
    editCell(columns, 1, nameCell, "name");
    EXPECT_FALSE(rows.dot(1));
    EXPECT_EQ(status(designer), "No changes");

    // Add Column goes after the selected row, named after the count, and selects the new one.
    click(columns->viewport(), columns->visualRect(rows.index(1, commentCell)).center());
    click(designer, "Add Column");
    EXPECT_EQ(rows.text(2, nameCell), "column_5");
    EXPECT_EQ(columns->selectedRow(), 2);
    EXPECT_EQ(rows.dot(2)->second, "New column");

    chooseInCell(columns, 2, defaultCell, "Expression");
    EXPECT_EQ(designer->state().design().columns[2].defaultValue,
              (ColumnDefault{ColumnDefault::Kind::expression, "CURRENT_TIMESTAMP"}));
    chooseInCell(columns, 2, defaultCell, "Value");
    EXPECT_EQ(designer->state().design().columns[2].defaultValue,
              (ColumnDefault{ColumnDefault::Kind::value, "CURRENT_TIMESTAMP"}));
    chooseInCell(columns, 2, defaultCell, "ON UPDATE CURRENT_TIMESTAMP");
    EXPECT_EQ(designer->state().design().columns[2].onUpdate, "CURRENT_TIMESTAMP");
    chooseInCell(columns, 2, defaultCell, "Remove ON UPDATE");
    EXPECT_EQ(designer->state().design().columns[2].onUpdate, "");
    chooseInCell(columns, 2, typeCell, "datetime(3)");
    EXPECT_EQ(rows.text(2, typeCell), "datetime(3)");
    click(columns->viewport(), columns->visualRect(rows.index(2, nullCell)).center());
    EXPECT_FALSE(designer->state().design().columns[2].nullable);

    // A moved column is changed in place, after the one it now follows.
    columns->selectRow(0);
    columns->rows()->moveRows({}, 4, 1, {}, 1);
    EXPECT_EQ(rows.text(1, nameCell), "customer_id");
    EXPECT_THAT(
        designer->state().statements().join("").toStdString(),
        testing::HasSubstr("CHANGE COLUMN `customer_id` `customer_id` bigint(20) NULL DEFAULT NULL AFTER `id`"));

    click(designer, "Remove");
    EXPECT_EQ(rows.rowCount(), 4);
    click(designer, "Remove"); // the selection is gone with its row, so nothing more goes
    EXPECT_EQ(rows.rowCount(), 4);
    snapshot(app->window(), "designer-columns");

    section(designer, "Indexes");
    DesignList *indexes = list(designer, "indexes");
    EXPECT_THAT(visibleText(designer), testing::Not(Has("Add Primary Key")));
    chooseInCell(indexes, 0, 1, "UNIQUE"); // the primary key becomes a unique key
    EXPECT_THAT(visibleText(designer), Has("Add Primary Key"));
    click(designer, "Add Primary Key");
    EXPECT_EQ(indexes->rows()->text(0, 1), "PRIMARY");
    EXPECT_FALSE(indexes->rows()->flags(indexes->rows()->index(0, 0)) & Qt::ItemIsEnabled);
    snapshot(app->window(), "designer-indexes");

    section(designer, "Options");
    auto *charset = find<Picker>(designer, "charset");
    pick(charset, "latin1");
    EXPECT_EQ(designer->state().design().collation, "");
    auto *collation = find<Picker>(designer, "collation");
    QStringList offered;
    for (int i = 0; i < collation->count(); ++i)
        offered << collation->itemText(i);
    EXPECT_EQ(offered, QStringList({"Default", "latin1_swedish_ci"}));
    QStringList engines;
    for (int i = 0; i < find<Picker>(designer, "engine")->count(); ++i)
        engines << find<Picker>(designer, "engine")->itemText(i);
    EXPECT_TRUE(engines.contains("InnoDB") && engines.contains("MEMORY"));
    snapshot(app->window(), "designer-options");

    click(designer, "Revert");
    EXPECT_EQ(status(designer), "No changes");
    section(designer, "Relations");
    EXPECT_TRUE(shows(designer, "items and the 1 table it's connected to"));
    snapshot(app->window(), "designer-relations");

    Settings::shared().set(Preferences::appTextScale, 1.3);
    app->window()->resize(960, 600);
    section(designer, "Columns");
    snapshot(app->window(), "designer-small");
    EXPECT_LE(designer->minimumSizeHint().width(), designer->width());
}

TEST_F(DesignerTest, EverySectionFitsTheSmallestWindowWithTheLargestText)
{
    launch();
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app->window()->resize(960, 600);
    const auto whole = [](const QWidget *widget) { return widget->visibleRegion().boundingRect() == widget->rect(); };
    const auto fits = [&](TableDesigner *designer, const QString &title) {
        section(designer, title);
        EXPECT_LE(designer->minimumSizeHint().width(), designer->width()) << title;
        auto *sections = find<SegmentedControl>(designer, "sections");
        EXPECT_TRUE(whole(sections)) << title;
        EXPECT_GE(sections->width(), sections->minimumSizeHint().width()) << title;
        for (const char *field : {"newTableName", "tableName", "engine", "charset", "collation", "tableComment"}) {
            if (const QWidget *shown = findVisible(designer, field)) {
                EXPECT_TRUE(whole(shown)) << title << ' ' << field;
            }
        }
    };

    choose(app->window(), {"Database", "New Table"});
    for (const char *title : {"Columns", "Indexes", "Foreign Keys", "Options"})
        fits(app->page<TableDesigner>(), title);
    snapshot(app->window(), "designer-small-new");

    TableDesigner *designer = design("items");
    for (const char *title : {"Columns", "Indexes", "Foreign Keys", "Options", "Relations"})
        fits(designer, title);
    section(designer, "Options");
    snapshot(app->window(), "designer-small-options");
}

TEST_F(DesignerTest, AnErrorQuotingALongNameShowsWholeInTheSmallestWindow)
{
    launch();
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app->window()->resize(960, 600);
    TableDesigner *designer = design("items");
    click(designer, "Add Column");
    const QString type = "no_such_type_that_exists_in_any_version_of_the_server_at_all";
    editCell(list(designer, "columns"), 4, typeCell, type);
    applyAndConfirm(designer);
    EXPECT_TRUE(fails(designer, type));
    EXPECT_THAT(cutLabels(app->window()), testing::IsEmpty());
    snapshot(app->window(), "designer-small-long-error");
}

TEST_F(DesignerTest, TheSidebarOpensDesignsAndTheReviewRunsWhatItShows)
{
    launch();
    auto *objects = find<RowList>(find(app->window(), "sidebar"), "objects");
    choose(contextMenu(objects, rowPoint(objects, "items")), {"Structure"});
    TableDesigner *designer = awaitLoaded();
    EXPECT_EQ(session().selectedTab(), WorkspaceTab::design(db.name(), "items"));
    EXPECT_TRUE(app->tabTitles().contains("items — structure"));

    editCell(list(designer, "columns"), 2, commentCell, "how big");
    click(designer, "Preview SQL");
    QPointer<Sheet> review = awaitSheet();
    EXPECT_THAT(find<QPlainTextEdit>(review, "reviewedSQL")->toPlainText().toStdString(),
                testing::HasSubstr("COMMENT 'how big'"));
    snapshot(review, "designer-review");
    click(review, "confirm");
    EXPECT_TRUE(toasts("Saved items"));
    EXPECT_EQ(db.value("SELECT COLUMN_COMMENT FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() "
                       "AND TABLE_NAME = 'items' AND COLUMN_NAME = 'size'"),
              "how big");

    // ⌘S asks first, in the designer on screen.
    editCell(list(designer, "columns"), 2, commentCell, "");
    press("⌘S");
    EXPECT_TRUE(shows(awaitSheet(), "Apply changes to items?"));
    press("Esc");
    settle();

    // An empty database offers to create a table.
    db.run("DROP TABLE items, customers");
    session().refreshCatalog();
    session().newQuery();
    EXPECT_TRUE(eventually([&] { return rowTitles(objects).contains("No tables in " + db.name() + " yet."); }));
    clickRow(objects, "No tables in " + db.name() + " yet.");
    EXPECT_EQ(session().selectedTab()->kind, WorkspaceTab::Kind::newTable);
}

TEST_F(DesignerTest, TheKeyboardEditsATypeCancelsItAndLeavesTheGrid)
{
    launch();
    TableDesigner *designer = design("items");
    DesignList *columns = list(designer, "columns");
    const DesignRows &rows = *columns->rows();
    const auto type = [&] { return rows.text(1, typeCell); };
    const auto canApply = [&] { return find(designer, "apply")->isEnabled(); };
    columns->setFocus();
    ASSERT_EQ(columns->currentIndex(), rows.index(0, nameCell));
    press("Down");
    press("Right");
    ASSERT_EQ(columns->currentIndex(), rows.index(1, typeCell));

    // Space opens the cell as it stands; Escape puts back what was there, also after typing.
    press("Space");
    EXPECT_EQ(focused()->objectName(), "cellEditor");
    EXPECT_EQ(type(), "varchar(40)");
    tovra::test::type("varchar(");
    EXPECT_EQ(type(), "varchar(");
    snapshot(designer, "designer-type-editing");
    press("Esc");
    EXPECT_EQ(type(), "varchar(40)");
    EXPECT_EQ(status(designer), "No changes");
    EXPECT_EQ(focused(), columns);

    // A type that doesn't parse stays marked, and keeps Apply off.
    for (const char *half : {"varchar(", " ", "enum('a'"}) {
        press("↩");
        tovra::test::type(half);
        press("↩");
        EXPECT_EQ(type(), half);
        EXPECT_FALSE(canApply()) << half;
    }
    snapshot(designer, "designer-type-malformed");
    press("↩");
    tovra::test::type("varchar(80)\n");
    EXPECT_TRUE(canApply());

    // Tab leaves the grid for each button in reading order, and Revert is pressed by keys.
    QStringList reached;
    for (int step = 0; step < 8 && reached.size() < 5; ++step) {
        press("Tab");
        if (auto *button = qobject_cast<Button *>(focused()))
            reached << button->title();
    }
    EXPECT_THAT(reached, ElementsAre("Add Column", "Remove", "Revert", "Preview SQL", "Apply"));
    while (focused() != button(designer, "Revert"))
        press("⇧Tab");
    snapshot(designer, "designer-focus-revert");
    press("↩");
    EXPECT_EQ(type(), "varchar(40)");

    // ⌥⌘A adds a column and puts the focus in its first cell, drawn as such.
    columns->setFocus();
    press("⌥⌘A");
    ASSERT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(focused(), columns);
    EXPECT_EQ(columns->currentIndex().column(), nameCell);
    EXPECT_EQ(rows.text(columns->currentIndex().row(), nameCell), "column_5");
    snapshot(designer, "designer-focus-cell");
}
