#include "Tovra/DataGrid/SQLPreviewSheet.h"
#include "Tovra/Editor/SQLView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Workspace/TabButton.h"
#include "tests/support/Test.h"
#include "tests/support/widgets/GridDriver.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;
using testing::Not;

namespace {

class TableTabTest : public testing::Test
{
protected:
    void start(const QString &table, const std::function<void(ConnectionProfile &)> &adjust = {})
    {
        ConnectionProfile profile = db.profile();
        profile.safeMode = false;
        if (adjust)
            adjust(profile);
        app.emplace(profile);
        tab = openTable(*app, table);
        grid = tab->grid();
    }

    void idle() { awaitIdle(tab->state()); }
    QStringList stored() { return db.rows("SELECT * FROM items ORDER BY id"); }

    TestDatabase db{R"(
        CREATE TABLE items (id INT AUTO_INCREMENT PRIMARY KEY, name VARCHAR(40) UNIQUE, size INT DEFAULT 9);
        INSERT INTO items VALUES (1, 'tent', 1), (2, 'stove', 2), (3, 'lamp', 3))"};
    const QStringList untouched = stored();
    std::optional<AppWindow> app;
    TableTab *tab = nullptr;
    DataGrid *grid = nullptr;
};

} // namespace

TEST_F(TableTabTest, PagingSortingAndFilteringAgreeWithTheServer)
{
    db.run("CREATE TABLE offers (title VARCHAR(40), id INT PRIMARY KEY); "
           "INSERT INTO offers SELECT CONCAT(seq, IF(seq % 20 = 10, '% off', ' each')), seq FROM seq_1_to_650");
    start("offers");
    EXPECT_TRUE(shows(tab, "1–300 of 650"));
    EXPECT_FALSE(button(tab, "Previous page")->isEnabled());

    for (const char *order : {"ASC", "DESC"}) {
        clickHeader(grid, "title");
        idle();
        EXPECT_EQ(columnTexts(grid, "id"),
                  db.rows(QString("SELECT id FROM offers ORDER BY title %1 LIMIT 300").arg(order)));
    }
    click(tab, "Next page");
    click(tab, "Next page");
    EXPECT_TRUE(shows(tab, "601–650 of 650"));
    EXPECT_EQ(columnTexts(grid, "id"), db.rows("SELECT id FROM offers ORDER BY title DESC LIMIT 600, 300"));
    EXPECT_FALSE(button(tab, "Next page")->isEnabled());

    click(tab, "Filter");
    type("10%\n");
    EXPECT_TRUE(shows(tab, "1–7 of 7"));
    EXPECT_EQ(columnTexts(grid, "id"), db.rows("SELECT id FROM offers WHERE INSTR(title, '10%') ORDER BY title DESC"));

    pick(find(tab, "filterOperator"), "is NULL");
    EXPECT_FALSE(findVisible(tab, "filterValue"));
    click(tab, "Apply");
    EXPECT_TRUE(shows(tab, "No rows match the filters"));
    snapshot(tab, "table-no-match");

    pick(find(tab, "filterOperator"), "SQL");
    fill(find(tab, "filterValue"), "SLEEP(200)\n");
    press("⌘.");
    EXPECT_TRUE(shows(tab, "Stopped."));
    click(tab, "Remove filter");
    EXPECT_TRUE(shows(tab, "1–300 of 650"));
    EXPECT_THAT(visibleText(tab), Not(testing::AnyOf(Has("Stopped"), Has("Apply"))));
}

TEST_F(TableTabTest, AnEditAnInsertAndADeleteAreAppliedOnceWhenSavedTwice)
{
    start("items");
    click(grid, cellPoint(grid, 1, "name"));
    press("⌫");
    click(tab, "Add row");
    typeIntoCell(grid, 3, "size", "4\n");
    typeIntoCell(grid, 0, "name", "tarp");
    EXPECT_EQ(stored(), untouched);

    // The lock keeps the first commit running while the keys are pressed again.
    db.run("START TRANSACTION; SELECT * FROM items FOR UPDATE");
    press("⌘S");
    press("⌘S");
    EXPECT_TRUE(shows(tab, "Saving…"));
    db.run("COMMIT");
    idle();
    press("⌘S");
    idle();

    EXPECT_THAT(stored(), ElementsAre("1|tarp|1", "3|lamp|3", "4|NULL|4"));
    EXPECT_EQ(columnTexts(grid, "id"), db.rows("SELECT id FROM items ORDER BY id"));
    EXPECT_EQ(app->toast(), "Saved 3 changes to items");
    EXPECT_TRUE(shows(tab, "1–3 of 3"));
}

TEST_F(TableTabTest, AFailedCommitChangesNothingAndKeepsTheEdits)
{
    db.run("ALTER TABLE items ADD COLUMN code CHAR(2)");
    start("items");
    typeIntoCell(grid, 2, "code", "toolong\n");
    click(tab, "Commit");
    // The grid's row, not the statement's "row 1".
    EXPECT_TRUE(shows(tab, "Nothing was saved — Row 3: Data too long for column 'code'"));
    EXPECT_THAT(visibleText(tab), Not(Has("at row 1")));
    typeIntoCell(grid, 2, "code", "ok\n");
    typeIntoCell(grid, 0, "size", "7\n");
    typeIntoCell(grid, 1, "name", "lamp\n");
    click(tab, "Commit");
    EXPECT_TRUE(shows(tab, "Nothing was saved — Row 2: Duplicate entry 'lamp'"));
    EXPECT_TRUE(shows(tab, "3 pending"));
    snapshot(tab, "table-commit-failed");
    EXPECT_EQ(db.rows("SELECT id, name, size FROM items ORDER BY id"), untouched);
    EXPECT_EQ(app->toast(), "");

    typeIntoCell(grid, 1, "name", "pot\n");
    db.run("DELETE FROM items WHERE id = 2");
    press("⌘S");
    EXPECT_TRUE(shows(tab, "Nothing was saved — A row was changed or deleted since it was loaded."));
    EXPECT_THAT(db.rows("SELECT id, name, size FROM items ORDER BY id"), ElementsAre("1|tent|1", "3|lamp|3"));

    click(tab, "Discard");
    EXPECT_THAT(columnTexts(grid, "size"), ElementsAre("1", "2", "3"));
    EXPECT_TRUE(shows(tab, "1–3 of 3"));
}

TEST_F(TableTabTest, AsksBeforeCommittingAgainWhatMayBeSaved)
{
    db.run("ALTER TABLE items ENGINE = MyISAM");
    start("items");
    for (const char *name : {"new", "tent"}) {
        click(tab, "Add row");
        typeIntoCell(grid, grid->model()->rowCount() - 1, "name", name);
    }
    press("⌘S");
    EXPECT_TRUE(shows(tab, "Some changes couldn't be rolled back"));
    press("⌘S");
    EXPECT_TRUE(shows(awaitSheet(), "may have saved some of these changes"));
}

TEST_F(TableTabTest, ABinaryKeyedRowIsUpdatedAndItsBlobUntouched)
{
    db.run("CREATE TABLE files (id BINARY(16) PRIMARY KEY, name TEXT, body BLOB); INSERT INTO files VALUES "
           "(UNHEX(MD5('a')), 'a', CONCAT(0x89504E470D0A1A0A, REPEAT(0x00FF, 500))), (UNHEX(MD5('b')), 'b', '')");
    const QStringList blobs = db.rows("SELECT HEX(id), MD5(body) FROM files");
    start("files");

    doubleClick(grid, cellPoint(grid, 0, "body"));
    QPointer<Sheet> viewer = awaitSheet();
    EXPECT_TRUE(shows(viewer, "PNG image"));
    type("0x00");
    EXPECT_THAT(visibleText(viewer), Not(Has("Save")));
    snapshot(tab, "viewer-binary");
    press("Esc");

    typeIntoCell(grid, 0, "name", "renamed\n");
    press("⌘S");
    idle();
    EXPECT_THAT(db.rows("SELECT name FROM files"), ElementsAre("renamed", "b"));
    EXPECT_EQ(db.rows("SELECT HEX(id), MD5(body) FROM files"), blobs);
}

TEST_F(TableTabTest, SafeModeAsksAndTheReviewShowsWhatRuns)
{
    start("items", [](ConnectionProfile &profile) { profile.safeMode = true; });
    press("⌘S");
    EXPECT_FALSE(topSheet());
    typeIntoCell(grid, 0, "name", "it's\n");
    press("⌘S");
    EXPECT_TRUE(shows(awaitSheet(), "Commit 1 change to items?"));
    snapshot(tab, "table-safe-mode");
    press("Esc");
    EXPECT_EQ(stored(), untouched);

    press("⌘S");
    click(awaitSheet(), "Review SQL…");
    auto *review = find<SQLPreviewSheet>(app->window());
    click(review, "Copy SQL");
    EXPECT_THAT(QGuiApplication::clipboard()->text(), Has("`items` SET `name` = 'it''s' WHERE `id` = 1 LIMIT 1;"));
    EXPECT_EQ(stored(), untouched);
    snapshot(tab, "table-review");
    // Commit writes: the review opens on Close, so Return leaves the edit pending, and only Commit itself runs it.
    EXPECT_EQ(focused()->objectName(), "cancel");
    press("↩");
    EXPECT_FALSE(topSheet());
    EXPECT_EQ(stored(), untouched);
    press("⌘S");
    click(awaitSheet(), "Review SQL…");
    click(find<SQLPreviewSheet>(app->window()), "commit");
    idle();
    EXPECT_FALSE(topSheet());
    EXPECT_EQ(stored().first(), "1|it's|1");
    EXPECT_EQ(app->toast(), "Saved 1 change");
}

TEST_F(TableTabTest, TheReviewOfALongValueShowsItsStartAndCopiesAndCommitsAllOfIt)
{
    db.run("CREATE TABLE notes (id INT PRIMARY KEY, body LONGTEXT); INSERT INTO notes VALUES (1, 'short')");
    start("notes");
    const QString body = QString("Zoë Müller, parcel at the door · ").repeated(60'000);
    tab->state().edit(0, 1, body);
    click(tab, "Preview SQL");
    const QPointer<Sheet> review = awaitSheet();
    auto *copy = button(review, "Copy SQL");
    ASSERT_TRUE(eventually([&] { return copy->isEnabled(); }));
    snapshot(tab, "table-review-long-value");
    const QString shown = find<SQLView>(review, "statements")->toPlainText();
    EXPECT_THAT(shown.toStdString(), testing::HasSubstr("characters]"));
    EXPECT_LT(shown.size(), 30'000);
    click(copy);
    EXPECT_TRUE(QGuiApplication::clipboard()->text()
                == "UPDATE `" + db.name() + "`.`notes` SET `body` = '" + body + "' WHERE `id` = 1 LIMIT 1;");
    click(review, "commit");
    idle();
    EXPECT_TRUE(db.value("SELECT body FROM notes") == body);
}

TEST_F(TableTabTest, AsksBeforeAReloadDropsTextStillBeingTyped)
{
    start("items");
    typeIntoCell(grid, 0, "name", "half typed");
    press("⌘R");
    EXPECT_TRUE(shows(awaitSheet(), "Discard 1 pending change?"));
    snapshot(tab, "table-discard");
    press("↩");
    EXPECT_EQ(columnTexts(grid, "name").first(), "half typed");

    clickHeader(grid, "name");
    click(awaitSheet(), "Discard");
    idle();
    EXPECT_THAT(columnTexts(grid, "name"), ElementsAre("lamp", "stove", "tent"));
    EXPECT_FALSE(tab->state().edits().hasChanges());
}

TEST_F(TableTabTest, KeysReachOnlyTheVisibleTabAndEditsOutliveTheirs)
{
    db.run("CREATE TABLE twin LIKE items; INSERT INTO twin SELECT * FROM items");
    start("items");
    typeIntoCell(grid, 0, "name", "hidden");
    TableTab *twin = openTable(*app, "twin");
    typeIntoCell(twin->grid(), 0, "name", "shown");
    press("⌘S");
    awaitIdle(twin->state());
    EXPECT_EQ(db.value("SELECT name FROM twin WHERE id = 1"), "shown");
    EXPECT_EQ(stored(), untouched);

    app->session().close(tab->state().tab());
    settle();
    EXPECT_EQ(columnTexts(openTable(*app, "items")->grid(), "name").first(), "hidden");
}

TEST_F(TableTabTest, PendingEditsAreNeverDroppedByClosingOrReplacingATab)
{
    db.run("CREATE TABLE twin LIKE items; INSERT INTO twin SELECT * FROM items; CREATE TABLE third (id INT)");
    start("items");
    app->session().close(tab->state().tab());
    auto *objects = find<RowList>(find(app->window(), "sidebar"), "objects");
    clickRow(objects, "items");
    tab = app->page<TableTab>();
    awaitIdle(tab->state());
    ASSERT_EQ(app->session().previewTab(), tab->state().tab());
    const auto sidebarNote = [&](const QString &table) {
        settle();
        return objects->row(int(rowTitles(objects).indexOf(table))).trailing;
    };
    typeIntoCell(tab->grid(), 0, "name", "kept\n");
    EXPECT_EQ(app->session().previewTab(), std::nullopt);
    EXPECT_EQ(sidebarNote("items"), "edited");
    clickRow(objects, "twin");
    EXPECT_THAT(app->tabTitles(), ElementsAre("Query 1", "items", "twin"));

    const auto closeItems = [&] {
        click(app->tab("items"), "close");
        return awaitSheet();
    };
    QPointer<Sheet> sheet = closeItems();
    EXPECT_TRUE(shows(sheet, "Commit changes to items?"));
    snapshot(sheet, "close-pending");
    click(sheet, "Cancel");
    EXPECT_THAT(app->tabTitles(), ElementsAre("Query 1", "items", "twin"));
    click(closeItems(), "Commit");
    ASSERT_TRUE(eventually([&] { return app->tabTitles() == QStringList{"Query 1", "twin"}; }));
    EXPECT_EQ(db.value("SELECT name FROM items WHERE id = 1"), "kept");
    EXPECT_NE(sidebarNote("items"), "edited");

    TableTab *twin = openTable(*app, "twin");
    typeIntoCell(twin->grid(), 0, "name", "dropped\n");
    press("⌘W");
    click(awaitSheet(), "Discard");
    EXPECT_FALSE(app->tabTitles().contains("twin"));
    EXPECT_TRUE(app->session().pendingEdits().empty());
    EXPECT_EQ(db.value("SELECT name FROM twin WHERE id = 1"), "tent");

    // A commit that fails keeps the tab and its edits.
    twin = openTable(*app, "twin");
    typeIntoCell(twin->grid(), 0, "name", "lamp\n");
    press("⌘W");
    click(awaitSheet(), "Commit");
    EXPECT_TRUE(shows(app->window(), "Duplicate entry 'lamp'"));
    EXPECT_TRUE(app->tabTitles().contains("twin"));

    app->window()->close();
    sheet = awaitSheet();
    EXPECT_TRUE(shows(sheet, "Commit changes to the open grids?"));
    click(sheet, "Cancel");
    EXPECT_TRUE(app->window()->isVisible());
    EXPECT_EQ(app->session().pendingEdits().size(), 1u);
}

TEST_F(TableTabTest, TheKeyboardOpensATableIntoItsGridAndWalksFiltersGridAndFooter)
{
    db.run("CREATE TABLE twin LIKE items");
    start("twin");
    QWidget *sidebar = find(app->window(), "sidebar");
    fill(find(sidebar, "objectFilter"), "items");
    press("Down");
    press("↩");
    tab = app->page<TableTab>();
    ASSERT_EQ(tab->state().table(), "items");
    awaitIdle(tab->state());
    EXPECT_EQ(focused(), tab->grid());

    const auto within = [](const char *type) {
        for (QWidget *widget = focused(); widget; widget = widget->parentWidget()) {
            if (widget->inherits(type))
                return true;
        }
        return false;
    };
    press("⇧Tab");
    EXPECT_TRUE(within("tovra::FilterBar")) << focused()->objectName().toStdString();
    press("Tab");
    EXPECT_EQ(focused(), tab->grid());
    press("Tab");
    EXPECT_TRUE(within("tovra::TableFooter")) << focused()->objectName().toStdString();
}

TEST_F(TableTabTest, ReloadsWhenItsRowsAreChangedFromOutside)
{
    start("items");
    db.run("INSERT INTO items (name) VALUES ('imported')");
    emit app->session().tableRowsChanged(db.name(), "items");
    EXPECT_TRUE(shows(tab, "1–4 of 4"));

    db.run("RENAME TABLE items TO gone");
    app->session().resetTableStates(db.name());
    EXPECT_TRUE(shows(tab, "doesn't exist"));
    snapshot(tab, "table-failed");
    db.run("CREATE TABLE items LIKE gone");
    click(tab, "Try Again");
    EXPECT_TRUE(shows(tab, "This table is empty"));
}

TEST_F(TableTabTest, ExportsStoredValuesUnderTheTabsFiltersAndOrder)
{
    start("items");
    tab->state().applyFilters({{"id", TableQuery::FilterOp::greater, "1"}});
    clickHeader(grid, "name");
    idle();
    typeIntoCell(grid, 0, "size", "99\n");
    const auto copied = [](const QString &title) {
        QGuiApplication::clipboard()->clear();
        QPointer<Sheet> sheet = awaitSheet();
        EXPECT_TRUE(shows(sheet, title));
        EXPECT_TRUE(eventually([&] { return sheet && button(sheet, "Copy to Clipboard")->isEnabled(); }));
        click(sheet, "Copy to Clipboard");
        EXPECT_TRUE(eventually([] { return !topSheet(); }));
        return QGuiApplication::clipboard()->text().trimmed();
    };

    click(tab, "Export table…");
    EXPECT_EQ(copied("Export items (filtered)"), "id,name,size\n3,lamp,3\n2,stove,2");
    choose(contextMenu(grid, cellPoint(grid, 0, "name")), {"Export Selected Rows…"});
    EXPECT_EQ(copied("Export 1 selected row"), "id,name,size\n3,lamp,3");
}

TEST_F(TableTabTest, AReadOnlyProfileCanChangeNothing)
{
    start("items", [](ConnectionProfile &profile) { profile.readOnly = true; });
    EXPECT_TRUE(shows(tab, "Read-only connection"));
    doubleClick(grid, cellPoint(grid, 1, "name"));
    EXPECT_FALSE(findVisible(grid, "cellEditor"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "stove");
    EXPECT_EQ(app->toast(), "Copied “stove”");

    press("⌫");
    EXPECT_FALSE(button(tab, "Add row")->isEnabled() || button(tab, "Delete selected rows (Backspace)")->isEnabled());
    EXPECT_THAT(menuTitles(contextMenu(grid, cellPoint(grid, 1, "name"))), Not(testing::Contains("Set NULL")));
    openMenu()->close();
    press("Space");
    fill(find(app->window(), "field:name"), "typed\n");
    click(app->window(), "open:name");
    EXPECT_THAT(visibleText(awaitSheet()), Not(testing::AnyOf(Has("Save"), Has("Set NULL"))));
    press("Esc");
    press("⌘S");
    EXPECT_FALSE(tab->state().edits().hasChanges());
    EXPECT_EQ(stored(), untouched);
}

TEST_F(TableTabTest, FollowedKeysLeaveATrailThatRestoresFilters)
{
    db.loadSample();
    start("orders");
    choose(contextMenu(grid, cellPoint(grid, 0, "status")),
           {"Filter: status = " + columnTexts(grid, "status").first()});
    idle();
    const QStringList filteredOrders = columnTexts(grid, "id");
    const QString customer = columnTexts(grid, "customer_id").first();
    EXPECT_EQ(grid->visibleLinks().front(), cell(grid, 0, "customer_id"));

    clickLink(grid, 0, "customer_id");
    auto *customers = app->page<TableTab>();
    awaitIdle(customers->state());
    EXPECT_THAT(columnTexts(customers->grid(), "id"), ElementsAre(customer));
    EXPECT_EQ(find<Pill>(customers, "currentCrumb")->text(), "customers (id = " + customer + ')');
    // The trail is the customers tab's: the tab it came from shows none.
    app->session().open(tab->state().tab(), true);
    EXPECT_FALSE(findVisible(tab, "trail"));
    app->session().open(customers->state().tab(), true);
    const QString country = columnTexts(customers->grid(), "country_code").first();
    clickLink(customers->grid(), 0, "country_code");
    auto *countries = app->page<TableTab>();
    awaitIdle(countries->state());
    EXPECT_THAT(columnTexts(countries->grid(), "code"), ElementsAre(country));
    EXPECT_EQ(find<Pill>(countries, "currentCrumb")->text(), "countries (code = " + country + ')');
    snapshot(countries, "table-trail");

    customers->state().applyFilters({});
    click(countries, "customers (id = " + customer + ')');
    awaitIdle(customers->state());
    EXPECT_EQ(app->page<TableTab>(), customers);
    EXPECT_THAT(columnTexts(customers->grid(), "id"), ElementsAre(customer));
    EXPECT_EQ(find<Pill>(customers, "currentCrumb")->text(), "customers (id = " + customer + ')');
    EXPECT_EQ(app->session().fkTrail(countries->state().tab()).index, 2);

    click(customers, "Clear the path");
    click(customers, "Back to orders");
    EXPECT_EQ(app->page<TableTab>(), tab);
    EXPECT_EQ(columnTexts(grid, "id"), filteredOrders);
}

TEST_F(TableTabTest, AToastLeavesTheFootersButtonsClear)
{
    start("items");
    typeIntoCell(grid, 0, "name", "tarp\n");
    const struct
    {
        QSize window;
        double textScale;
        const char *message;
    } cases[] = {{{1280, 800}, 1.0, "Saved"},
                 {{1280, 800}, 1.0, "A message long enough to reach across the middle of the window and beyond it"},
                 {{960, 600}, 1.3, "Saved"}};
    for (const auto &[window, textScale, message] : cases) {
        Settings::shared().set(Preferences::appTextScale, textScale);
        app->window()->resize(window);
        app->model().show(message);
        QStringList under;
        EXPECT_TRUE(eventually([&] { return (under = buttonsUnderToast(tab)).isEmpty(); }, std::chrono::seconds(1)))
            << message << ": " << under.join(", ").toStdString();
        snapshot(tab, "table-toast-" + QString::number(window.width()));
        app->model().dismissToast();
    }
}

TEST_F(TableTabTest, FitsASmallWindowWithLargeText)
{
    db.loadSample();
    start("orders");
    click(grid, cellPoint(grid, 2, "total"));
    snapshot(tab, "table");
    clickLink(grid, 0, "customer_id");
    tab = app->page<TableTab>();
    grid = tab->grid();
    click(tab, "Clear");
    idle();
    clickHeader(grid, "name");
    idle();
    click(tab, "Filter");
    typeIntoCell(grid, 1, "name", "Ada Lindqvist\n");
    click(grid, cellPoint(grid, 4, "id"));
    press("⌫");
    press("Space");
    typeIntoCell(grid, 1, "email", "ada@example");
    snapshot(tab, "table-editing");
    click(app->window(), "open:preferences");
    snapshot(tab, "viewer-json");
    press("Esc");
    contextMenu(grid, cellPoint(grid, 2, "country_code"));
    snapshot(tab, "table-menu");
    openMenu()->close();

    Settings::shared().set(Preferences::appTextScale, 1.3);
    app->window()->resize(960, 600);
    settle();
    snapshot(tab, "table-small");
    EXPECT_EQ(app->window()->size(), QSize(960, 600));
    EXPECT_LE(tab->minimumSizeHint().width(), tab->width());
    EXPECT_THAT(cutLabels(app->window()), testing::IsEmpty());

    // With the side panes open, and a trail, a filter and an edit to show.
    Settings::shared().set(Preferences::showInspector, true);
    click(grid, cellPoint(grid, 0, "name"));
    pick(find(tab, "filterOperator"), "contains");
    snapshot(tab, "table-small-inspector");
    EXPECT_THAT(cutLabels(app->window()), testing::IsEmpty());
}

TEST_F(TableTabTest, ReturnNeverWritesAndTheCloseQuestionCommitsOnlyAfterSafeModeAsks)
{
    start("items", [](ConnectionProfile &profile) { profile.safeMode = true; });
    click(grid, cellPoint(grid, 1, "name"));
    press("⌫");
    const auto untilClosed = [&] { return !app->tabTitles().contains("items"); };

    // After ⌘W: Return on the first question; Commit there, then Return or Escape on the safe-mode question.
    for (const char *keys : {"↩", "Tab ↩ ↩", "Tab ↩ Esc"}) {
        press("⌘W");
        EXPECT_TRUE(shows(awaitSheet(), "Commit changes to items?"));
        for (const QString &key : QString(keys).split(' '))
            press(key.toUtf8());
        settle();
        EXPECT_THAT(visibleText(app->window()), Not(Has("Saving"))) << keys;
        EXPECT_FALSE(topSheet()) << keys;
        EXPECT_EQ(stored(), untouched) << keys;
        EXPECT_TRUE(app->tabTitles().contains("items")) << keys;
    }
    press("⌘W");
    awaitSheet();
    press("Tab");
    press("↩");
    QPointer<Sheet> safeMode = awaitSheet();
    EXPECT_TRUE(shows(safeMode, "Safe mode is on for"));
    EXPECT_EQ(focused(), button(safeMode, "Cancel"));
    snapshot(safeMode, "close-safe-mode");
    press("Tab");
    press("↩");
    ASSERT_TRUE(eventually(untilClosed));
    EXPECT_THAT(stored(), ElementsAre("1|tent|1", "3|lamp|3"));
}

TEST_F(TableTabTest, TheFocusStaysInTheTabAfterCommitOrDiscardByKeys)
{
    start("items");
    for (const char *title : {"Commit", "Discard"}) {
        typeIntoCell(grid, 0, "name", QString("by ") + title + '\n');
        QAbstractButton *pressed = button(tab, title);
        pressed->setFocus(Qt::TabFocusReason);
        press("↩");
        idle();
        settle();
        EXPECT_FALSE(tab->state().edits().hasChanges()) << title;
        EXPECT_TRUE(tab->isAncestorOf(focused())) << title << " left it on " << focused()->objectName().toStdString();
    }
    EXPECT_EQ(db.value("SELECT name FROM items WHERE id = 1"), "by Commit");
}
