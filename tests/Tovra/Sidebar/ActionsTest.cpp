#include "TovraCore/Platform/Files.h"
#include "tests/Tovra/Sidebar/SidebarFixture.h"
#include "tests/support/widgets/GridDriver.h"

#include <QTemporaryDir>

namespace tovra::test {
namespace {

using testing::ElementsAre;

constexpr auto people =
    "CREATE TABLE people (id INT PRIMARY KEY, name VARCHAR(20), shout VARCHAR(20) AS (UPPER(name)));"
    "INSERT INTO people (id, name) VALUES (1, 'Ada'), (2, 'Bo');";

class Actions : public SidebarFixture
{
protected:
    Actions() { database.run(people); }

    static void confirmWith(Sheet *sheet, const QString &text)
    {
        fill(find<TextField>(sheet), text);
        click(sheet, "confirm");
    }

    QPointer<Sheet> openDropDatabase(const QString &name)
    {
        click(sidebar(), "database");
        RowList *results = find<RowList>(topPopover());
        choose(contextMenu(results, rowPoint(results, name)), {"Drop " + name + "…"});
        return awaitSheet();
    }

    QPointer<Sheet> openCreateDatabase()
    {
        click(sidebar(), "New");
        choose(openMenu(), {"New Database…"});
        return awaitSheet();
    }

    /// How many statements like that wait for a lock in this database.
    int waiting(const QString &start)
    {
        return database
            .value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                   "AND STATE LIKE '%metadata lock' AND INFO LIKE '"
                   + start + "%'")
            .toInt();
    }
};

TEST_F(Actions, TheNewMenuSaysWhatItCreatesAndOpensByKeys)
{
    launch();
    QAbstractButton *create = button(sidebar(), "New");
    EXPECT_EQ(create->toolTip(), "Create a table, view, routine, trigger, event or database");
    create->setFocus(Qt::TabFocusReason);
    press("↩");
    QMenu *menu = openMenu();
    EXPECT_EQ(menuTitles(menu), (QStringList{"New Table", "New Query", "-", "New View", "New Procedure", "New Function",
                                             "New Trigger", "New Event", "-", "New Database…"}));
    press("Esc");
}

TEST_F(Actions, AFormThatWasTypedIntoAsksBeforeCancelDropsIt)
{
    launch();
    struct Case
    {
        std::function<QPointer<Sheet>()> open;
        QString question;
    };
    for (const Case &form : {
             Case{[&] { return openCreateDatabase(); }, "Discard the new database?"},
             Case{[&] { return openSheet("people", "Rename…"); }, "Discard the name you typed?"},
             Case{[&] { return openSheet("people", "Duplicate…"); }, "Discard the name you typed?"},
         }) {
        QPointer<Sheet> sheet = form.open();
        press("Esc"); // nothing typed yet
        EXPECT_FALSE(sheet) << form.question;

        sheet = form.open();
        find<TextField>(sheet)->setFocus(Qt::TabFocusReason);
        type("x");
        press("Esc");
        QPointer<Sheet> question = awaitSheet();
        ASSERT_NE(question.data(), sheet.data()) << form.question;
        EXPECT_TRUE(shows(question, form.question));
        EXPECT_EQ(focused(), button(question, "Cancel")) << form.question;
        press("Esc");
        ASSERT_TRUE(sheet) << form.question;
        click(sheet, "cancel");
        click(awaitSheet(), "Discard");
        EXPECT_FALSE(sheet) << form.question;
    }

    // A sheet whose connection is pointed elsewhere closes without asking.
    QPointer<Sheet> sheet = openCreateDatabase();
    find<TextField>(sheet)->setFocus(Qt::TabFocusReason);
    type("half");
    ConnectionProfile moved = session().profile();
    moved.host = "localhost";
    app->model().save(moved);
    EXPECT_EQ(topSheet(), nullptr);
}

TEST_F(Actions, TruncateNeedsTheExactNameAndHitsTheTableItWasOpenedFor)
{
    TestDatabase twin(people);
    launch();
    TableState &state = session().tableState(database.name(), "people");
    openTable(*app, "people");
    state.edit(0, 1, "pending");

    QPointer<Sheet> sheet = openSheet("people", "Truncate…");
    snapshot(sheet, "truncate");
    for (const char *wrong : {"People", "people "}) {
        fill(find(sheet, "typed"), wrong);
        EXPECT_FALSE(button(sheet, "Truncate")->isEnabled());
    }
    fill(find(sheet, "typed"), "people");
    press("↩");
    ASSERT_TRUE(sheet);
    EXPECT_THAT(visibleText(sheet), testing::Not(Has("Stop")));

    session().use(twin.name());
    click(sheet, "Truncate");
    ASSERT_TRUE(toasts("Truncate: people"));
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM people"), "0");
    EXPECT_EQ(twin.value("SELECT COUNT(*) FROM people"), "2");
    EXPECT_FALSE(state.edits().hasChanges());
    EXPECT_EQ(state.rowCount(), 0);
}

TEST_F(Actions, DuplicateRenameAndDrop)
{
    launch();
    database.run("ALTER TABLE people ADD secret INT INVISIBLE; UPDATE people SET secret = id * 7");
    QPointer<Sheet> sheet = openSheet("people", "Duplicate…");
    snapshot(sheet, "duplicate");
    press("↩");
    press("↩");
    ASSERT_TRUE(toasts("Created people_copy"));
    EXPECT_THAT(database.rows("SELECT *, secret FROM people_copy"), ElementsAre("1|Ada|ADA|7", "2|Bo|BO|14"));

    sheet = openSheet("people_copy", "Rename…");
    EXPECT_FALSE(button(sheet, "Rename")->isEnabled());
    type("people\n");
    ASSERT_TRUE(shows(sheet, "already exists"));
    snapshot(sheet, "rename");
    fill(focused(), "old `folk`");
    press("↩");
    ASSERT_TRUE(eventually([] { return !topSheet(); }));

    openTable(*app, "old `folk`");
    confirmWith(openSheet("old `folk`", "Drop…"), "old `folk`");
    ASSERT_TRUE(toasts("Drop: old `folk`"));
    EXPECT_THAT(app->tabTitles(), ElementsAre("Query 1"));
    EXPECT_THAT(rowTitles(list()), ElementsAre("Tables", "people"));
    EXPECT_THAT(database.rows("SHOW TABLES"), ElementsAre("people"));
}

TEST_F(Actions, OneThatWaitsCanBeStoppedOrLeftToFinish)
{
    launch();
    database.run("BEGIN; SELECT * FROM people");
    QPointer<Sheet> sheet = openSheet("people", "Drop…");
    confirmWith(sheet, "people");
    ASSERT_TRUE(eventually([&] { return waiting("DROP") == 1; }));
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(button(sheet, "confirm")->isEnabled());
    snapshot(sheet, "drop-running");
    click(sheet, "Stop");
    ASSERT_TRUE(eventually([&] { return sheet && button(sheet, "confirm")->isEnabled(); }));
    EXPECT_EQ(waiting("DROP"), 0);

    click(sheet, "confirm");
    ASSERT_TRUE(sheet);
    click(sheet, "Close");
    database.run("COMMIT");
    EXPECT_TRUE(toasts("Drop: people"));
}

TEST_F(Actions, NoneCommitsTheUsersOpenTransaction)
{
    launch();
    session().execute(nullptr, {"BEGIN", "DELETE FROM people"}, false, {});
    QPointer<Sheet> sheet = openSheet("people", "Rename…");
    type("folk\n");
    EXPECT_TRUE(shows(sheet, "Run COMMIT or ROLLBACK first."));
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM people"), "2");
}

TEST_F(Actions, ACreatedDatabaseBecomesCurrentAndDroppingItMovesNoQueryTab)
{
    launch();
    const QString name = uniqueName("new`db");
    QPointer<Sheet> sheet = openCreateDatabase();
    EXPECT_EQ(find<Picker>(sheet, "collation")->currentText(), "Default");
    type(name);
    snapshot(sheet, "create-database");
    press("↩");
    ASSERT_TRUE(toasts("Created database " + name));
    EXPECT_EQ(session().schema(), name);
    EXPECT_EQ(session().selectedQueryDoc()->schema(), name);

    sheet = openDropDatabase(name);
    snapshot(sheet, "drop-database");
    confirmWith(sheet, name);
    ASSERT_TRUE(toasts("Drop Database: " + name));
    EXPECT_FALSE(database.rows("SHOW DATABASES").contains(name));
    EXPECT_EQ(session().schema(), session().catalog().userSchemas().first());
    EXPECT_EQ(session().selectedQueryDoc()->schema(), "");
}

TEST_F(Actions, ASheetClosesWhenItsConnectionIsPointedElsewhere)
{
    launch();
    fill(find(openSheet("people", "Drop…"), "typed"), "people");
    ConnectionProfile moved = session().profile();
    moved.host = "localhost";
    app->model().save(moved);
    EXPECT_EQ(topSheet(), nullptr);
}

TEST_F(Actions, AReadOnlyProfileCanChangeNothing)
{
    database.run("CREATE PROCEDURE p() SELECT 1");
    const QTemporaryDir folder;
    Files::writeAtomically(folder.filePath("more.csv"), "id,name\n3,Cy\n");
    const QString fresh = uniqueName("refused");
    launch(true);

    const auto expectRefusal = [&](const QPointer<Sheet> &sheet, const QString &text) {
        confirmWith(sheet, text);
        ASSERT_TRUE(shows(sheet, "Read-only connection"));
        click(sheet, "Cancel");
    };
    expectRefusal(openSheet("people", "Truncate…"), "people");
    expectRefusal(openSheet("people", "Drop…"), "people");
    expectRefusal(openSheet("people", "Rename…"), "folk");
    expectRefusal(openSheet("people", "Duplicate…"), "folk");
    expectRefusal(openDropDatabase(database.name()), database.name());
    expectRefusal(openCreateDatabase(), fresh);
    choose(menuOf("p"), {"Drop…"});
    click(awaitSheet(), "confirm");
    EXPECT_TRUE(toasts("Read-only connection"));

    QPointer<Sheet> sheet = openSheet("people", "Import CSV…");
    click(sheet, "Choose…");
    chooseFiles({folder.filePath("more.csv")});
    clickOnceEnabled(sheet, "Import");
    EXPECT_TRUE(toasts("importing writes to the server"));

    EXPECT_THAT(database.rows("SHOW TABLES"), ElementsAre("people"));
    EXPECT_THAT(database.rows("SELECT name FROM people"), ElementsAre("Ada", "Bo"));
    EXPECT_EQ(database.rows("SHOW PROCEDURE STATUS WHERE Db = DATABASE()").size(), 1);
    EXPECT_FALSE(database.rows("SHOW DATABASES").contains(fresh));
}

} // namespace
} // namespace tovra::test
