#include "Tovra/Model/CompareState.h"
#include "Tovra/Model/DataCompareState.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Model/TransferRun.h"
#include "Tovra/Workspace/Hub.h"
#include "Tovra/Workspace/RailButton.h"
#include "tests/support/widgets/AppWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>

namespace tovra::test {
namespace {

using testing::HasSubstr;

class Compare : public testing::Test
{
protected:
    QWidget *show(SyncSection section)
    {
        HubSections sections = app.session().sections();
        sections.sync = section;
        app.session().setSections(sections);
        app.session().open({.kind = WorkspaceTab::Kind::compare}, true);
        app.session().refreshCatalog();
        EXPECT_TRUE(eventually([&] { return app.session().catalog().schemas.contains(target.name()); }));
        return app.page<Hub>()->page();
    }

    /// Picks a database on a card, once its list holds it.
    void pickDatabase(QWidget *page, const QString &side, const QString &name)
    {
        auto *picker = find<Picker>(page, side + "Database");
        ASSERT_TRUE(eventually([&] { return picker->findText(name) >= 0; }));
        pick(picker, name);
    }

    /// Compares with the target on the structure page, and chooses only the change of that name.
    QWidget *compareChoosing(const QString &change)
    {
        QWidget *page = show(SyncSection::structure);
        pickDatabase(page, "target", target.name());
        click(findVisible(page, "compare"));
        EXPECT_TRUE(eventually([&] { return app.session().compare().result().has_value(); }));
        click(findVisible(page, "chooseNone"));
        clickRow(find<RowList>(page, "changes"), change);
        return page;
    }

    /// Types the target's name into the confirmation and presses its button. The sheet may be gone by the time the
    /// press returns, when its work ended at once.
    QPointer<Sheet> confirm(QWidget *page, const QString &button, const QString &action)
    {
        click(findVisible(page, button));
        const QPointer<Sheet> sheet = awaitSheet();
        fill(find(sheet, "typed"), target.name());
        click(sheet, action);
        return sheet;
    }

    /// What the confirmation says once its work is over; nothing when it closed, as it does on success.
    std::optional<QString> sheetError(const QPointer<Sheet> &sheet)
    {
        const QPointer<Button> action = sheet ? sheet->findChild<Button *>("confirm") : nullptr;
        const auto open = [&] { return sheet && topSheet() == sheet; };
        if (!eventually([&] { return !open() || (action && (action->isEnabled() || action->isHidden())); }))
            return std::nullopt;
        return open() ? std::optional(visibleText(sheet)) : std::nullopt;
    }

    /// A confirmation whose work failed for good offers nothing but Close, and says why.
    static void expectOnlyClose(const QPointer<Sheet> &sheet, const std::string &reason)
    {
        ASSERT_TRUE(sheet);
        auto *action = sheet->findChild<Button *>("confirm");
        ASSERT_TRUE(action);
        EXPECT_TRUE(action->isHidden());
        EXPECT_FALSE(find(sheet, "typed")->isEnabled());
        EXPECT_EQ(find<Button>(sheet, "cancel")->title(), "Close");
        EXPECT_THAT(find<Label>(sheet, "reason")->text().toStdString(), HasSubstr(reason));
    }

    /// Runs the whole of a query tab's text, agreeing to run it where it asks; its error, if any.
    std::optional<QString> runWhole(QueryDocument *query)
    {
        query->runner().request(query->text());
        EXPECT_TRUE(eventually([&] { return query->runner().question() || !query->runner().running(); }));
        if (query->runner().question())
            query->runner().agree();
        EXPECT_TRUE(eventually([&] { return !query->runner().running() && !query->runner().question(); }));
        return query->runner().error();
    }

    TestDatabase source{"CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL);"
                        "CREATE TABLE c (id INT PRIMARY KEY, p INT, note VARCHAR(10),"
                        "  CONSTRAINT fk_p FOREIGN KEY (p) REFERENCES p (id) ON DELETE CASCADE);"
                        "CREATE VIEW v AS SELECT _utf8mb4' ' AS blank, id FROM p;"
                        "CREATE PROCEDURE hello() SELECT 'new' AS greeting;"
                        "INSERT INTO p VALUES (1, 'one'), (2, 'two'); INSERT INTO c VALUES (10, 1, 'a'), (20, 2, 'b')"};
    TestDatabase target;
    AppWindow app{source.profile(), {1280, 800}};
};

TEST_F(Compare, ApplyingEveryChangeLeavesIdenticalStructureAndKeepsTheTargetsDefiner)
{
    target.run("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, extra INT);"
               "CREATE TABLE gone (id INT);"
               "CREATE DEFINER = CURRENT_USER PROCEDURE hello() SELECT 'old' AS greeting;"
               "GRANT EXECUTE ON PROCEDURE "
               + target.name() + ".hello TO CURRENT_USER");
    QWidget *page = show(SyncSection::structure);
    pickDatabase(page, "target", target.name());
    click(findVisible(page, "compare"));
    CompareState &state = app.session().compare();
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));
    EXPECT_EQ(find<RowList>(page, "changes")->count(), 5);
    // The drop and the narrowed column start unticked; the new view and the changed routine are ticked.
    EXPECT_FALSE(state.isChosen("table:gone"));
    EXPECT_FALSE(state.isChosen("table:p"));
    EXPECT_TRUE(state.isChosen("table:c"));
    EXPECT_TRUE(state.isChosen("procedure:hello"));
    snapshot(page, "schema-compare");
    app.window()->resize(960, 600);
    snapshot(page, "schema-compare-small");
    app.window()->resize(1280, 800);

    click(findVisible(page, "chooseAll"));
    EXPECT_THAT(find<QPlainTextEdit>(page, "migrationSQL")->toPlainText().toStdString(), HasSubstr("DROP TABLE"));
    const QPointer<Sheet> sheet = confirm(page, "apply", "Apply");
    ASSERT_EQ(sheetError(sheet), std::nullopt);
    ASSERT_TRUE(shows(page, "Identical structure"));
    EXPECT_EQ(target.value("CALL hello()"), "new");
    EXPECT_THAT(target.rows("SHOW CREATE VIEW v").join("").toStdString(), HasSubstr("_utf8mb4' '"));
    EXPECT_EQ(
        target.value("SELECT DELETE_RULE FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '"
                     + target.name() + "'"),
        "CASCADE");
    snapshot(page, "schema-compare-identical");
}

TEST_F(Compare, TheKeysCompareAndTickOneChangeAtATime)
{
    target.run("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(40) NOT NULL, extra INT); CREATE TABLE gone (id INT)");
    QWidget *page = show(SyncSection::structure);
    pickDatabase(page, "target", target.name());
    CompareState &state = app.session().compare();
    findVisible(page, "compare")->setFocus(Qt::TabFocusReason);
    press("↩");
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));
    auto *changes = find<RowList>(page, "changes");
    ASSERT_TRUE(eventually([&] { return focused() == changes; }));
    snapshot(page, "schema-compare-focus-row");

    const auto chosenAt = [&](int row) { return state.isChosen(state.changes()[size_t(row)].id()); };
    for (const char *key : {"Space", "↩"}) {
        const int row = changes->currentRow();
        const bool before = chosenAt(row);
        press(key);
        EXPECT_NE(chosenAt(row), before) << key;
        press(key);
        EXPECT_EQ(chosenAt(row), before) << key;
        press("Down");
    }
}

TEST_F(Compare, AViewOfOneLongLineIsShownCutButCopiedAndEditedWhole)
{
    QString body = "SELECT 0 AS amount";
    for (int n = 1; n < 4000; ++n)
        body += QString(" UNION ALL SELECT %1 AS amount").arg(n);
    source.run("CREATE VIEW long_one AS " + body);
    QWidget *page = compareChoosing("long_one");
    snapshot(page, "schema-compare-long-view");

    const QString shown = find<TextArea>(page, "migrationSQL")->shownText();
    EXPECT_THAT(shown.toStdString(), HasSubstr("CREATE"));
    EXPECT_THAT(shown.toStdString(), testing::ContainsRegex("… \\[[0-9,]+ characters\\];"));
    for (const QString &line : shown.split('\n'))
        EXPECT_LT(line.size(), CompareState::previewLineLength + 40);
    click(findVisible(page, "copySQL"));
    EXPECT_THAT(QGuiApplication::clipboard()->text().toStdString(), HasSubstr("select 3999 AS `amount`;"));

    click(findVisible(page, "editSQL"));
    QueryDocument *query = app.session().selectedQueryDoc();
    ASSERT_TRUE(query);
    EXPECT_EQ(runWhole(query), std::nullopt);
    EXPECT_EQ(target.value("SELECT SUM(amount) FROM long_one"), "7998000");

    // Without a long line the preview is the script.
    CompareState &state = app.session().compare();
    state.choose(CompareState::Choice::all);
    state.setChosen("view:long_one", false);
    EXPECT_GT(state.chosen().size(), 2);
    EXPECT_EQ(state.previewText(), state.scriptText());
}

TEST_F(Compare, RemovesWhatACutOffSaveLeftBehindAndSaysSo)
{
    target.run("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL);"
               "CREATE TABLE c (id INT PRIMARY KEY, p INT, note VARCHAR(10),"
               "  CONSTRAINT fk_p FOREIGN KEY (p) REFERENCES p (id) ON DELETE CASCADE);"
               "CREATE VIEW v AS SELECT _utf8mb4' ' AS blank, id FROM p;"
               "CREATE PROCEDURE hello() SELECT 'new' AS greeting;"
               "CREATE PROCEDURE tovra_check_0123456789abcdef() SELECT 1;"
               "CREATE PROCEDURE tovra_check_mine() SELECT 1");
    QWidget *page = show(SyncSection::structure);
    pickDatabase(page, "target", target.name());
    click(findVisible(page, "compare"));
    CompareState &state = app.session().compare();
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));
    // Only a name of the exact form that a save gives its trial is taken for a leftover.
    EXPECT_EQ(find<RowList>(page, "changes")->count(), 1);
    EXPECT_FALSE(state.isChosen("procedure:tovra_check_mine"));
    EXPECT_THAT(find<Banner>(page, "compareError")->text().toStdString(),
                HasSubstr(target.name().toStdString()
                          + ": Removed the procedure tovra_check_0123456789abcdef, which a save that was cut off"));
    EXPECT_EQ(target.rows("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                          "ORDER BY 1"),
              (QStringList{"hello", "tovra_check_mine"}));
    snapshot(page, "schema-compare-leftovers");
}

TEST_F(Compare, TheScriptOpenedForEditingAndRunWhollyLeavesIdenticalStructure)
{
    // A body of several statements is one statement of the script.
    source.run("DELIMITER //\nCREATE TRIGGER stamp BEFORE INSERT ON c FOR EACH ROW BEGIN\n  SET NEW.note = 'x';\n"
               "  IF NEW.p > 1 THEN SET NEW.note = 'y'; END IF;\nEND//");
    target.run("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL, extra INT)");
    QWidget *page = show(SyncSection::structure);
    pickDatabase(page, "target", target.name());
    click(findVisible(page, "compare"));
    CompareState &state = app.session().compare();
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));
    click(findVisible(page, "chooseAll"));
    click(findVisible(page, "editSQL"));

    QueryDocument *query = app.session().selectedQueryDoc();
    ASSERT_TRUE(query);
    EXPECT_THAT(query->text().toStdString(), HasSubstr("-- Schema sync: " + source.name().toStdString() + " → "));
    EXPECT_EQ(runWhole(query), std::nullopt);

    app.session().open({.kind = WorkspaceTab::Kind::compare}, true);
    page = app.page<Hub>()->page();
    click(findVisible(page, "compare"));
    ASSERT_TRUE(shows(page, "Identical structure"));
}

TEST_F(Compare, AlteredObjectsKeepTheTargetsDefinerWhetherAppliedOrRunByHand)
{
    const QString other = uniqueName("other");
    target.run("CREATE USER " + other);
    const auto dropOther = qScopeGuard([&] { target.run("DROP USER " + other); });
    source.run("CREATE TRIGGER stamp BEFORE INSERT ON p FOR EACH ROW SET NEW.name = 'new';"
               "CREATE EVENT tick ON SCHEDULE EVERY 1 DAY DISABLE DO SET @a = 2;"
               "CREATE FUNCTION fresh() RETURNS INT SQL SECURITY INVOKER RETURN 1");
    const QString in = "_SCHEMA = '" + target.name() + "'";
    const auto definers = [&] {
        return target.rows("SELECT CONCAT(ROUTINE_NAME, ' ', DEFINER) FROM information_schema.ROUTINES WHERE ROUTINE"
                           + in + " UNION ALL SELECT CONCAT(TRIGGER_NAME, ' ', DEFINER) FROM "
                           + "information_schema.TRIGGERS WHERE TRIGGER" + in
                           + " UNION ALL SELECT CONCAT(EVENT_NAME, ' ', DEFINER) FROM information_schema.EVENTS WHERE "
                           + "EVENT" + in + " UNION ALL SELECT CONCAT(TABLE_NAME, ' ', DEFINER) FROM "
                           + "information_schema.VIEWS WHERE TABLE" + in + " ORDER BY 1");
    };
    const QString me = target.value("SELECT CURRENT_USER()");
    const QString kept = ' ' + other + "@%";
    QWidget *page = show(SyncSection::structure);
    pickDatabase(page, "target", target.name());
    CompareState &state = app.session().compare();

    for (const bool byHand : {false, true}) {
        SCOPED_TRACE(byHand ? "run by hand" : "applied");
        const QString as = "CREATE DEFINER = " + other + ' ';
        target.run("DROP TABLE IF EXISTS c, p; DROP VIEW IF EXISTS v; DROP PROCEDURE IF EXISTS hello;"
                   "DROP FUNCTION IF EXISTS fresh; DROP EVENT IF EXISTS tick;"
                   "CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL);"
                   + as + "VIEW v AS SELECT id FROM p;" + as + "PROCEDURE hello() SELECT 'old' AS greeting;" + as
                   + "TRIGGER stamp BEFORE INSERT ON p FOR EACH ROW SET NEW.name = 'old';" + as
                   + "EVENT tick ON SCHEDULE EVERY 1 DAY DISABLE DO SET @a = 1");
        click(findVisible(page, "compare"));
        ASSERT_TRUE(eventually([&] { return state.result() && !state.isComparing(); }));
        click(findVisible(page, "chooseAll"));
        ASSERT_EQ(state.chosen().size(), 6);
        for (const QString id : {"view:v", "trigger:stamp"}) {
            const auto change = std::ranges::find(state.changes(), id, &SchemaChange::id);
            ASSERT_NE(change, state.changes().end());
            EXPECT_TRUE(change->details.contains("Runs as" + kept + ", as it does now")) << id.toStdString();
        }
        // Whoever defines it, a routine of the caller's rights runs as its caller.
        const auto fresh = std::ranges::find(state.changes(), "function:fresh", &SchemaChange::id);
        ASSERT_NE(fresh, state.changes().end());
        EXPECT_EQ(fresh->details.filter("Runs as"), QStringList{"Runs as the account that calls it"});
        if (byHand) {
            click(findVisible(page, "editSQL"));
            QueryDocument *query = app.session().selectedQueryDoc();
            ASSERT_TRUE(query);
            EXPECT_THAT(query->text().toStdString(), HasSubstr("DEFINER=`" + other.toStdString() + "`@`%` VIEW"));
            EXPECT_EQ(runWhole(query), std::nullopt);
        } else {
            ASSERT_EQ(sheetError(confirm(page, "apply", "Apply")), std::nullopt);
        }
        // What is new runs as whoever ran the script, as it would on its own.
        EXPECT_EQ(definers(), (QStringList{"fresh " + me, "hello" + kept, "stamp" + kept, "tick" + kept, "v" + kept}));

        app.session().open({.kind = WorkspaceTab::Kind::compare}, true);
        page = app.page<Hub>()->page();
        click(findVisible(page, "compare"));
        ASSERT_TRUE(shows(page, "Identical structure"));
    }
}

TEST_F(Compare, AResultIsAppliedOnlyToTheTargetItWasComparedWithAsItWasThen)
{
    TestDatabase other;
    QWidget *page = show(SyncSection::structure);
    pickDatabase(page, "target", target.name());
    click(findVisible(page, "compare"));
    CompareState &state = app.session().compare();
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));

    // Another target drops the result: nothing is left to apply to it.
    pickDatabase(page, "target", other.name());
    EXPECT_FALSE(state.result());
    EXPECT_FALSE(state.applyRefusal().isEmpty());
    ASSERT_TRUE(shows(page, "Compare two databases"));

    pickDatabase(page, "target", target.name());
    click(findVisible(page, "compare"));
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));
    target.run("CREATE TABLE p (id INT PRIMARY KEY)");
    const QPointer<Sheet> sheet = confirm(page, "apply", "Apply");
    const std::optional<QString> refused = sheetError(sheet);
    ASSERT_TRUE(refused);
    EXPECT_THAT(refused->toStdString(), HasSubstr("changed after it was compared"));
    expectOnlyClose(sheet, "Compare again");
    EXPECT_EQ(
        target.value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + target.name() + "'"),
        "1");
    // Until a new compare, nothing more can be applied.
    EXPECT_FALSE(state.applyRefusal().isEmpty());
    EXPECT_FALSE(find<Button>(page, "apply")->isEnabled());
}

TEST_F(Compare, TwoDatabasesLeftForTheStructurePageAreComparedWhenItShowsAndThenForgotten)
{
    target.run("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL); CREATE TABLE gone (id INT)");
    CompareState &state = app.session().compare();
    // Left while another page shows, the pair waits for the structure page.
    show(SyncSection::data);
    app.session().setPendingCompare({{source.name(), target.name()}});
    settle();
    EXPECT_TRUE(app.session().pendingCompare());
    EXPECT_FALSE(state.isComparing() || state.result());

    QWidget *page = show(SyncSection::structure);
    EXPECT_FALSE(app.session().pendingCompare());
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));
    EXPECT_EQ(state.result()->source.database, source.name());
    EXPECT_EQ(state.result()->target.database, target.name());
    EXPECT_EQ(state.result()->target.id(), app.session().profile().id);
    ASSERT_TRUE(eventually([&] { return find<Picker>(page, "sourceDatabase")->currentText() == source.name(); }));
    EXPECT_EQ(find<Picker>(page, "targetDatabase")->currentText(), target.name());
    EXPECT_EQ(find<RowList>(page, "changes")->count(), 4);
    EXPECT_TRUE(state.isChosen("table:c"));
    EXPECT_FALSE(state.isChosen("table:gone"));

    // While the page shows, a pair is taken at once.
    app.session().setPendingCompare({{target.name(), source.name()}});
    ASSERT_TRUE(eventually([&] { return state.result() && state.result()->source.database == target.name(); }));
    EXPECT_EQ(state.result()->target.database, source.name());
    EXPECT_FALSE(app.session().pendingCompare());
}

TEST_F(Compare, AProcedureIsCreatedUnderItsOwnDatabaseCollationAndKeepsItsGrants)
{
    // The parameter fits a VARCHAR in the source's latin1, but not in the target's utf8mb4: the target takes the
    // source's collation for that one statement.
    source.run("ALTER DATABASE " + source.name()
               + " CHARACTER SET latin1; DROP PROCEDURE hello;"
                 "CREATE PROCEDURE hello(note VARCHAR(20000)) SELECT CONCAT('new ', note) AS greeting");
    const QString caller = uniqueName("caller");
    target.run("ALTER DATABASE " + target.name()
               + " CHARACTER SET utf8mb4;"
                 "CREATE PROCEDURE hello(note VARCHAR(200)) SELECT CONCAT('old ', note) AS greeting;"
                 "CREATE USER "
               + caller + "; GRANT EXECUTE ON PROCEDURE " + target.name() + ".hello TO " + caller);
    const auto dropCaller = qScopeGuard([&] { target.run("DROP USER " + caller); });
    QWidget *page = compareChoosing("hello");
    CompareState &state = app.session().compare();
    ASSERT_EQ(state.chosen(), QSet<QString>{"procedure:hello"});
    EXPECT_THAT(find<QPlainTextEdit>(page, "migrationSQL")->toPlainText().toStdString(),
                HasSubstr("ALTER DATABASE COLLATE 'latin1_swedish_ci'"));

    const QPointer<Sheet> sheet = confirm(page, "apply", "Apply");
    ASSERT_EQ(sheetError(sheet), std::nullopt);
    EXPECT_EQ(target.value("CALL hello('there')"), "new there");
    EXPECT_EQ(target.value("SELECT CONCAT(DATABASE_COLLATION, ' ', @@collation_database) FROM "
                           "information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"),
              "latin1_swedish_ci utf8mb4_general_ci");
    EXPECT_THAT(target.rows("SHOW GRANTS FOR " + caller).join('\n').toStdString(),
                HasSubstr("GRANT EXECUTE ON PROCEDURE `" + target.name().toStdString() + "`.`hello`"));
}

TEST_F(Compare, ASyncWithDeletesLeavesNoOrphanAndAFailingTableUntouched)
{
    target.run("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL);"
               "CREATE TABLE c (id INT PRIMARY KEY, p INT, note VARCHAR(3),"
               "  CONSTRAINT fk_tp FOREIGN KEY (p) REFERENCES p (id) ON DELETE CASCADE);"
               "CREATE TABLE q (id INT PRIMARY KEY, v VARCHAR(2));"
               "INSERT INTO p VALUES (1, 'uno'), (9, 'nine'); INSERT INTO c VALUES (90, 9, 'x'), (91, 9, 'y')");
    source.run("CREATE TABLE q (id INT PRIMARY KEY, v VARCHAR(20)); INSERT INTO q VALUES (1, 'much too long')");
    QWidget *page = show(SyncSection::data);
    pickDatabase(page, "target", target.name());
    DataCompareState &state = app.session().dataCompare();
    ASSERT_TRUE(eventually([&] { return state.tables().size() == 3; }));
    click(findVisible(page, "compareData"));
    ASSERT_TRUE(eventually([&] { return state.result() && state.differing().size() == 3; }));
    snapshot(page, "data-compare");
    app.window()->resize(960, 600);
    snapshot(page, "data-compare-small");
    app.window()->resize(1280, 800);

    click(findVisible(page, "includeDeletes"));
    const QPointer<Sheet> sheet = confirm(page, "sync", "Sync");
    const std::optional<QString> report = sheetError(sheet);
    ASSERT_TRUE(report);
    EXPECT_THAT(report->toStdString(), HasSubstr("Couldn't sync q, which is unchanged"));
    expectOnlyClose(sheet, "Compare again");
    snapshot(sheet, "data-sync-report");
    EXPECT_EQ(target.rows("SELECT * FROM p ORDER BY id"), (QStringList{"1|one", "2|two"}));
    EXPECT_EQ(target.value("SELECT COUNT(*) FROM c LEFT JOIN p ON p.id = c.p WHERE p.id IS NULL"), "0");
    EXPECT_EQ(target.value("SELECT COUNT(*) FROM q"), "0");
    // The compare that follows finds only the failed table.
    ASSERT_TRUE(eventually([&] { return !state.isRunning() && state.result() && state.differing().size() == 1; }));
    EXPECT_EQ(state.differing().front().table, "q");
}

TEST_F(Compare, ASyncWhoseTriggersChangeTheRowsIsNotCalledSynced)
{
    target.run("CREATE TABLE p (id INT PRIMARY KEY, name VARCHAR(20) NOT NULL);"
               "CREATE TRIGGER shout BEFORE INSERT ON p FOR EACH ROW SET NEW.name = UPPER(NEW.name)");
    QWidget *page = show(SyncSection::data);
    pickDatabase(page, "target", target.name());
    DataCompareState &state = app.session().dataCompare();
    ASSERT_TRUE(eventually([&] { return state.tables() == QStringList{"p"}; }));
    click(findVisible(page, "compareData"));
    ASSERT_TRUE(eventually([&] { return state.result() && state.differing().size() == 1; }));

    click(findVisible(page, "sync"));
    const QPointer<Sheet> sheet = awaitSheet();
    EXPECT_THAT(visibleText(sheet).toStdString(), HasSubstr("Triggers of p fire"));
    fill(find(sheet, "typed"), target.name());
    click(sheet, "Sync");
    ASSERT_TRUE(eventually([&] { return sheet && visibleText(sheet).contains("still differ"); }));
    EXPECT_EQ(target.rows("SELECT * FROM p ORDER BY id"), (QStringList{"1|ONE", "2|TWO"}));
    EXPECT_THAT(app.toast().toStdString(), testing::Not(HasSubstr("Synced")));
}

TEST_F(Compare, SystemVersionedTablesCompareTheirCurrentRows)
{
    for (TestDatabase *side : {&source, &target})
        side->run("CREATE TABLE h (id INT PRIMARY KEY, v INT) WITH SYSTEM VERSIONING; INSERT INTO h VALUES (1, 1)");
    source.run("UPDATE h SET v = 2");
    target.run("UPDATE h SET v = 2; UPDATE h SET v = 3; UPDATE h SET v = 2");
    QWidget *page = show(SyncSection::data);
    pickDatabase(page, "target", target.name());
    DataCompareState &state = app.session().dataCompare();
    ASSERT_TRUE(eventually([&] { return state.tables().contains("h"); }));
    state.setChosen({"h"});
    click(findVisible(page, "compareData"));
    ASSERT_TRUE(eventually([&] { return state.result().has_value(); }));
    ASSERT_EQ(state.result()->tables.size(), 1u);
    EXPECT_TRUE(state.result()->tables.front().isIdentical());
    EXPECT_THAT(find<RowList>(page, "dataResults")->row(0).detail.toStdString(), HasSubstr("current rows only"));
}

TEST_F(Compare, TheCopysTargetDatabaseDropsDownFromItsOwnField)
{
    QWidget *page = show(SyncSection::transfer);
    auto *field = find<QLineEdit>(page, "targetDatabase");
    // Its chevron is drawn inside the field, as a menu field's is.
    const auto chevrons = field->findChildren<QToolButton *>();
    ASSERT_EQ(chevrons.size(), 1);
    ASSERT_TRUE(eventually([&] { return chevrons.front()->isVisible(); }));
    click(chevrons.front(), chevrons.front()->rect().center());
    EXPECT_TRUE(menuTitles(openMenu()).contains(target.name()));
    choose(openMenu(), {target.name()});
    EXPECT_EQ(field->text(), target.name());

    fill(field, "");
    field->setFocus();
    press("⌥↓");
    choose(openMenu(), {source.name()});
    EXPECT_EQ(field->text(), source.name());
}

TEST_F(Compare, AStoppedCopyShowsNoSuccessAndTheRailMarksTheCopyWhileItRuns)
{
    source.run("CREATE TABLE big (id INT PRIMARY KEY, v TEXT); INSERT INTO big SELECT seq, REPEAT('x', 200) FROM "
               "seq_1_to_200000");
    QWidget *page = show(SyncSection::transfer);
    fill(find(page, "targetDatabase"), target.name());
    click(findVisible(page, "allTables"));
    EXPECT_TRUE(eventually([&] { return find<Button>(page, "copyTables")->isEnabled(); }));
    snapshot(page, "transfer");
    // Pressed at the foot of a page scrolled down, the copy shows its progress and Stop.
    app.window()->resize(960, 600);
    auto *scroll = find<QScrollArea>(page);
    scroll->ensureWidgetVisible(find(page, "copyTables"));
    settle();
    click(findVisible(page, "copyTables"));
    TransferRun *run = app.session().transfer();
    ASSERT_TRUE(run && run->isRunning());
    settle();
    // Read at one moment: finding a widget lets events in, and progress arriving between two reads resizes the card.
    const QWidget *card = find(page, "runCard");
    EXPECT_EQ(card->visibleRegion().boundingRect(), card->rect());
    EXPECT_TRUE(find(page, "stopTransfer")->isVisible());
    auto *rail = find(app.window(), "rail");
    const auto railEntry = [&] {
        for (auto *entry : rail->findChildren<RailButton *>()) {
            if (entry->accessibleName() == "Compare")
                return entry;
        }
        throw Error("The rail has no Compare entry.");
    };
    EXPECT_TRUE(railEntry()->hasBadge());
    click(find(page, "stopTransfer"));
    ASSERT_TRUE(eventually([&] { return !run->isRunning(); }));
    EXPECT_FALSE(railEntry()->hasBadge());
    ASSERT_TRUE(run->result());
    EXPECT_TRUE(run->result()->cancelled);
    // What the target holds, not what was read: the rows of a page under way when Stop came never arrived.
    // A stop that came before the table was made leaves none.
    const QString held =
        target.rows("SHOW TABLES LIKE 'big'").isEmpty() ? QString("0") : target.value("SELECT COUNT(*) FROM big");
    EXPECT_EQ(run->result()->totalRows(), held.toLongLong());
    EXPECT_TRUE(shows(page, "Stopped — " + counted(held.toLongLong(), "row") + " copied"));
    EXPECT_THAT(app.toast().toStdString(), testing::Not(HasSubstr("Copied")));
    snapshot(page, "transfer-stopped");
}

} // namespace
} // namespace tovra::test
