#include "Tovra/Backups/ProgressCard.h"
#include "Tovra/Backups/RestoreView.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/Backup/RestoreEngine.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/SQL/Quoting.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TestBucket.h"
#include "tests/support/widgets/AppWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTemporaryDir>

namespace tovra::test {
namespace {

using Kind = WorkspaceTab::Kind;

/// The restore page of the sandbox's connection, with the safety backups in a folder of the test's own.
class RestoreScreen : public testing::Test
{
protected:
    RestoreScreen() { Settings::shared().set(Preferences::lastBackupFolder, folder.path()); }

    void launch()
    {
        const bool small = qEnvironmentVariableIsSet("TOVRA_SMALL");
        Settings::shared().set(Preferences::appTextScale, small ? 1.3 : 1.0);
        app.emplace(database.profile(), small ? QSize(960, 600) : QSize(1280, 800));
        app->session().open({.kind = Kind::restore}, true);
        ASSERT_TRUE(
            eventually([&] { return app->model().shellStatus().state == AppModel::ShellStatus::State::ready; }));
    }

    RestoreView *view() { return app->page<RestoreView>(); }
    RestoreState &state() { return view()->state(); }
    Button *startButton() { return find<Button>(view(), "startRestore"); }

    /// Brings the dump in through the folder panel, and waits for the target's databases and the preflight.
    void openDump(const DumpLocation &dump)
    {
        click(view(), "chooseFolder");
        chooseFiles({dump.path});
        ASSERT_TRUE(eventually([&] { return state().dump() && settled(); })) << visibleText(view());
    }

    bool settled() { return !state().isLoadingTargets() && !state().isChecking() && !state().isOpeningDump(); }

    /// Saves the profile, brings the dump in and picks the profile as the target, and waits for its preflight.
    void restoreOnto(const ConnectionProfile &target, const DumpLocation &dump)
    {
        app->model().save(target);
        openDump(dump);
        pick(find(view(), "targetPicker"), target.name);
        ASSERT_TRUE(eventually([&] { return settled() && !state().checks().empty(); }));
    }

    void awaitReady()
    {
        ASSERT_TRUE(eventually([&] { return settled() && startButton()->isEnabled(); }))
            << state().whyNotReady().value_or("") << '\n'
            << visibleText(view());
    }

    /// Presses the start button and answers its question.
    void startAndConfirm(const QString &typed = {})
    {
        awaitReady();
        click(startButton());
        QPointer<Sheet> sheet = awaitSheet();
        if (!typed.isEmpty())
            fill(find(sheet, "typed"), typed);
        click(find<Button>(sheet, "confirm"));
    }

    Operation *runningRestore()
    {
        for (Operation *op : app->model().operations()) {
            if (op->kind == RunRecord::Kind::restore && !op->isFinished())
                return op;
        }
        return nullptr;
    }

    [[nodiscard]] testing::AssertionResult restoreEnds()
    {
        if (!eventually([&] { return !runningRestore() && settled(); }, std::chrono::seconds(60)))
            return testing::AssertionFailure() << "The restore still runs";
        return testing::AssertionSuccess();
    }

    /// Chooses the existing database by its name, whatever its size.
    void pickDatabase(const QString &name)
    {
        auto *picker = find<Picker>(view(), "existingDatabase");
        for (int i = 0; i < picker->count(); ++i) {
            if (picker->itemText(i).startsWith(name + " — "))
                return pick(picker, picker->itemText(i));
        }
        throw Error(name + " is not offered");
    }

    /// Pictures of the page's top, its middle and its end, where the plan and the start button are.
    void snapshots(const QString &name)
    {
        snapshot(app->window(), name);
        QScrollBar *bar = find<ScrollArea>(view())->verticalScrollBar();
        if (bar->maximum() > bar->pageStep()) {
            bar->setValue(bar->maximum() / 2);
            snapshot(app->window(), name + "-middle");
        }
        bar->setValue(bar->maximum());
        snapshot(app->window(), name + "-end");
        bar->setValue(0);
    }

    void pickConflict(RestoreConflict conflict) { click(find(view(), "conflict." + rawValue(conflict))); }

    /// Chooses to replace the existing database of that name.
    void replaceDatabase(const QString &name)
    {
        pick(find(view(), "targetMode"), "Existing database");
        pickDatabase(name);
        pickConflict(RestoreConflict::replace);
    }

    QTemporaryDir folder;
    TestDatabase database{"CREATE TABLE t (word TEXT); INSERT INTO t VALUES ('dumped')"};
    std::optional<AppWindow> app;
};

TEST_F(RestoreScreen, ANewNameRestoresAndAStoppedRestoreResumesIntoTheSameDatabase)
{
    database.run("CREATE TABLE big (n INT PRIMARY KEY, filler TEXT);"
                 "INSERT INTO big SELECT seq, REPEAT('x', 100) FROM seq_1_to_100000");
    BackupJob job = backupJob(database, folder.path());
    job.options.bytesPerChunk = "10k";
    const DumpLocation dump{BackupEngine::run(job, database.profile(), false).path};
    launch();
    snapshot(app->window(), "restore-empty");
    openDump(dump);

    const QString copy = database.name() + "_restored";
    EXPECT_EQ(find<TextField>(view(), "newName")->text(), copy);
    EXPECT_EQ(find<Label>(view(), "nameStatus")->text(), "✓ Available");
    EXPECT_TRUE(shows(view(), "Creates a new database `" + copy + "`"));
    snapshots("restore-new");

    // Once some rows are in, a global read lock holds the load where it is.
    startAndConfirm();
    const QString rows = "SELECT COUNT(*) FROM " + SQL::qualified(copy, "big");
    ASSERT_TRUE(eventually([&] {
        return database.value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                              + SQL::literal(copy) + " AND TABLE_NAME = 'big'")
                   == "1"
               && database.value(rows).toInt() > 0;
    }));
    database.run("FLUSH TABLES WITH READ LOCK");
    snapshot(app->window(), "restore-running");
    // The running card's words are read whole: none is cut short to make room.
    const auto *running = findVisible<ProgressCard>(view(), "progressCard");
    ASSERT_TRUE(running);
    EXPECT_THAT(cutLabels(running), testing::IsEmpty());
    for (const Label *label : running->findChildren<Label *>()) {
        if (label->isVisible() && label->isEliding()) {
            EXPECT_LE(label->sizeHint().width(), label->width()) << label->text();
        }
    }
    click(find(view(), "stop"));
    ASSERT_TRUE(restoreEnds());
    database.run("UNLOCK TABLES");
    const QString dropCopy = "DROP DATABASE IF EXISTS " + SQL::ident(copy);
    EXPECT_LT(database.value(rows).toInt(), 100000);

    // The presets keep the interrupted restore's target, so the start carries it on.
    EXPECT_TRUE(shows(view(), "A previous restore was interrupted — it will resume."));
    EXPECT_EQ(startButton()->title(), "Resume Restore");
    EXPECT_EQ(state().plan().options.targetSchema, copy);
    snapshots("restore-resume");
    startAndConfirm();
    ASSERT_TRUE(restoreEnds());
    EXPECT_EQ(database.value(rows), "100000");
    EXPECT_EQ(database.value("SELECT SUM(n) FROM " + SQL::qualified(copy, "big")), "5000050000");

    // Afterwards the restored database counts as existing, and the suggestion moves on.
    EXPECT_EQ(find<TextField>(view(), "newName")->text(), copy + "_2");
    EXPECT_FALSE(state().canResume());
    database.run(dropCopy);
}

/// Newer local dumps don't hide the cloud's, and a backup that ends while the screen is open is offered at once.
TEST_F(RestoreScreen, CloudBackupsHaveASectionOfTheirOwnAndANewBackupShowsAtOnce)
{
    const FakeProgram systemctl("systemctl");
    TestBucket bucket;
    BackupJob local = backupJob(database, folder.path());
    for (int day = 1; day <= 9; ++day)
        writeDumpMetadata(local.jobFolder() + QString("/2025-01-%1T02-00-00").arg(day, 2, 10, QChar('0')),
                          QString("2025-01-%1 02:00:00").arg(day, 2, 10, QChar('0')));
    BackupJob offsite = backupJob(database, folder.path());
    offsite.id = QUuid::createUuid();
    offsite.name = "Offsite";
    offsite.cloud = bucket.target();
    launch();
    local = app->model().save(local);
    offsite = app->model().save(offsite);
    EXPECT_TRUE(shows(find(view(), "cloudSection"), "No backups in the bucket yet."));
    snapshot(app->window(), "restore-cloud-empty");

    const QString prefix = bucket.target().jobPrefix(offsite.slug()) + '/';
    const auto put = [&](const QString &folder, const QString &begin, bool complete) {
        bucket.put(prefix + folder + "/@.json", "{\"begin\": \"" + begin.toUtf8() + "\"}");
        if (complete)
            bucket.put(prefix + folder + "/@.done.json", "{}");
    };
    put("2020-01-01T02-00-00", "2020-01-01 02:00:00", true);
    put("2020-01-02T02-00-00", "2020-01-02 02:00:00", false);
    click(view(), "refreshCloud");
    auto *cloud = view()->findChild<RowList *>("cloudBackups");
    ASSERT_TRUE(eventually([&] { return cloud->isVisible() && cloud->count() == 2; })) << visibleText(view());
    EXPECT_THAT(visibleText(find(view(), "cloudSection")), testing::Not(Has("No backups in the bucket yet.")));
    EXPECT_TRUE(cloud->row(0).dimmed) << "an incomplete dump can't be picked";
    EXPECT_THAT(cloud->row(0).trailing, Has("incomplete"));
    EXPECT_THAT(cloud->row(1).subtitle, Has(bucket.target().bucket));
    auto *recent = find<RowList>(view(), "recentBackups");
    EXPECT_EQ(recent->count(), 8) << "the newest eight local dumps";
    EXPECT_EQ(recent->row(0).symbol, "shippingbox");
    snapshot(app->window(), "restore-cloud");

    app->model().runBackup(local);
    ASSERT_TRUE(eventually([&] { return !app->model().operation(local) && app->model().lastRun(local); }));
    ASSERT_EQ(app->model().lastRun(local)->status, RunRecord::Status::succeeded);
    const DumpInfo made = BackupCatalog::dumps(local.jobFolder()).front();
    EXPECT_TRUE(eventually([&] {
        return recent->row(0).subtitle.startsWith(QLocale().toString(made.date.toLocalTime(), QLocale::ShortFormat));
    })) << recent->row(0).subtitle;

    click(cloud->viewport(), cloud->visualRect(cloud->model()->index(1, 0)).center());
    ASSERT_TRUE(eventually([&] { return state().dump() && state().dump()->location.isCloud(); }));
}

TEST_F(RestoreScreen, AMergeKeepsATableThatIsThereAndAddsTheOthers)
{
    database.run("CREATE TABLE orders (n INT); INSERT INTO orders VALUES (1), (2), (3), (4), (5)");
    const DumpLocation dump = makeDump(database, folder.path());
    TestDatabase into("CREATE TABLE orders (n INT); INSERT INTO orders VALUES (10), (20), (30)");
    launch();
    openDump(dump);

    pick(find(view(), "targetMode"), "Existing database");
    pickDatabase(into.name());
    EXPECT_TRUE(shows(view(), "This database has 1 table ("));
    EXPECT_FALSE(findVisible(view(), "conflict.skip"));
    pickConflict(RestoreConflict::merge);
    EXPECT_TRUE(shows(view(), "Adds 1 table from the backup into `" + into.name() + "`"));
    snapshots("restore-merge");
    // The load passes over the tables that are there, so they are in no one's way.
    awaitReady();
    EXPECT_THAT(visibleText(view()), testing::Not(Has("already exists")));

    startAndConfirm();
    ASSERT_TRUE(restoreEnds());
    EXPECT_THAT(into.rows("SELECT n FROM orders ORDER BY n"), testing::ElementsAre("10", "20", "30"));
    EXPECT_THAT(into.rows("SELECT word FROM t"), testing::ElementsAre("dumped"));
}

TEST_F(RestoreScreen, ReplacingOneDatabaseNeedsItsExactNameAndLeavesItsTwinWhole)
{
    QString twinName = database.name();
    twinName[0] = twinName[0].toUpper();
    TestDatabase twin("CREATE TABLE a (n INT); INSERT INTO a VALUES (1)", twinName);
    const DumpLocation dump = makeDump(database, folder.path());
    database.run("UPDATE t SET word = 'current'");
    launch();
    openDump(dump);

    replaceDatabase(database.name());
    EXPECT_EQ(startButton()->title(), "Replace & Restore");
    EXPECT_TRUE(shows(view(), "Saved to " + folder.path() + "/Safety backups."));
    snapshots("restore-replace");

    awaitReady();
    // What is there is dropped first.
    EXPECT_THAT(visibleText(view()), testing::Not(Has("already exists")));
    click(startButton());
    QPointer<Sheet> sheet = awaitSheet();
    fill(find(sheet, "typed"), twinName);
    EXPECT_FALSE(find<Button>(sheet, "confirm")->isEnabled());
    fill(find(sheet, "typed"), database.name());
    snapshot(sheet, "restore-replace-confirm");
    click(find<Button>(sheet, "confirm"));
    ASSERT_TRUE(restoreEnds());
    // Its note on where the replaced data went is read as success, not as a failure.
    ASSERT_TRUE(eventually([&] { return app->toast().startsWith("Restore finished"); })) << app->toast();
    EXPECT_FALSE(app->model().toast()->isError);
    EXPECT_THAT(app->toast(), Has("Safety backups"));

    EXPECT_EQ(database.value("SELECT word FROM t"), "dumped");
    EXPECT_THAT(twin.rows("SELECT n FROM a"), testing::ElementsAre("1"));

    // What was replaced can be had back from the safety dump.
    const QDir safety(folder.filePath("Safety backups"));
    const auto kept = BackupCatalog::dumps(safety.filePath(entries(safety.path()).value(0)));
    ASSERT_EQ(kept.size(), 1u);
    const RunRecord undone = RestoreEngine::run(kept[0].location, database.profile(), {.replaceExisting = true});
    ASSERT_EQ(undone.status, RunRecord::Status::succeeded) << undone.message.value_or("");
    EXPECT_EQ(database.value("SELECT word FROM t"), "current");
}

TEST_F(RestoreScreen, ATablesOnlyReplaceKeepsTheDatabasesOtherTables)
{
    database.run("CREATE TABLE other (n INT); INSERT INTO other VALUES (5)");
    BackupJob job = backupJob(database, folder.path());
    job.scope = {BackupScope::Tables{database.name(), {"t"}}};
    const DumpLocation dump{BackupEngine::run(job, database.profile(), false).path};
    database.run("UPDATE t SET word = 'current'");
    launch();
    openDump(dump);

    replaceDatabase(database.name());
    EXPECT_TRUE(shows(view(), "Replaces 1 table of `" + database.name() + "`"));
    EXPECT_TRUE(shows(view(), "its other tables stay"));
    startAndConfirm(database.name());
    ASSERT_TRUE(restoreEnds());
    EXPECT_EQ(database.value("SELECT word FROM t"), "dumped");
    EXPECT_THAT(database.rows("SELECT n FROM other"), testing::ElementsAre("5"));
}

TEST_F(RestoreScreen, AReplaceWithoutACopyThatDiesIsFinishedAndNothingToAddCannotStart)
{
    database.run("CREATE TABLE big (n INT PRIMARY KEY, filler TEXT);"
                 "INSERT INTO big SELECT seq, REPEAT('x', 100) FROM seq_1_to_3000");
    const DumpLocation dump = makeDump(database, folder.path());
    database.run("UPDATE t SET word = 'current'");
    launch();
    openDump(dump);
    replaceDatabase(database.name());
    click(find(view(), "backupFirst"));
    const QString empty = "A load that fails leaves `" + database.name() + "` empty.";
    EXPECT_TRUE(shows(view(), empty));

    // The load dies after its first data file, with the database already dropped.
    awaitReady();
    click(startButton());
    QPointer<Sheet> sheet = awaitSheet();
    EXPECT_TRUE(shows(sheet, empty));
    fill(find(sheet, "typed"), database.name());
    snapshot(sheet, "restore-replace-no-copy-confirm");
    {
        const ScopedVariable kill("TOVRA_STANDIN_KILL_AFTER", "1");
        click(find<Button>(sheet, "confirm"));
        ASSERT_TRUE(restoreEnds());
    }
    EXPECT_TRUE(shows(app->window(), "Progress was saved — you can resume."));

    // What is there is the restore's own, so the next start finishes it, dropping and backing up nothing.
    EXPECT_TRUE(shows(view(), "A previous restore was interrupted — it will resume."));
    EXPECT_EQ(startButton()->title(), "Resume Restore");
    EXPECT_TRUE(shows(view(), "Finishes the interrupted replacing restore into `" + database.name() + "`"));
    EXPECT_TRUE(shows(view(), "The data that was there before was deleted without a copy."));
    EXPECT_FALSE(state().plan().options.replaceExisting);
    awaitReady();
    EXPECT_THAT(visibleText(view()), testing::Not(Has("already exists")));
    EXPECT_FALSE(findVisible(view(), "backupFirst"));
    snapshots("restore-finish");
    startAndConfirm();
    ASSERT_TRUE(restoreEnds());
    EXPECT_EQ(database.value("SELECT word FROM t"), "dumped");
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM big"), "3000");

    // Every table of the backup is there now.
    pick(find(view(), "targetMode"), "Existing database");
    pickDatabase(database.name());
    pickConflict(RestoreConflict::merge);
    EXPECT_TRUE(shows(view(), "Nothing to add — every table of the backup is already in `" + database.name() + "`"));
    EXPECT_FALSE(startButton()->isEnabled());
    snapshots("restore-nothing-to-add");
}

TEST_F(RestoreScreen, TheFixAsksFirstAndAReadOnlyTargetCannotStart)
{
    const PrivateServer server({"--local-infile=0"});
    const DumpLocation dump = makeDump(database, folder.path());
    launch();
    ConnectionProfile target = server.profile();
    target.name = "Private";
    restoreOnto(target, dump);
    EXPECT_TRUE(shows(view(), "local_infile is OFF"));
    EXPECT_FALSE(startButton()->isEnabled());
    snapshots("restore-blocked");
    std::vector<std::pair<QPointer<Label>, QString>> labels;
    for (Label *label : find(view(), "checks")->findChildren<Label *>())
        labels.emplace_back(label, label->text());

    click(find<Button>(view(), "fix"));
    QPointer<Sheet> question = awaitSheet();
    EXPECT_TRUE(shows(question, "SET GLOBAL local_infile = ON"));
    EXPECT_EQ(server.connect()->scalar("SELECT @@local_infile"), "0");
    click(find<Button>(question, "confirm"));
    ASSERT_TRUE(eventually([&] { return settled() && visibleText(view()).contains("local_infile is ON"); }));
    // The answer after the fix repeats the others, whose rows stay as they were; the fixed one's row reads anew.
    const std::map<QString, QString> changed{
        {"local_infile is OFF", "local_infile is ON"},
        {"MySQL Shell loads data with LOAD DATA LOCAL INFILE, which the server currently rejects.",
         "Parallel data loading is allowed."}};
    for (const auto &[label, text] : labels) {
        ASSERT_TRUE(label) << text;
        EXPECT_EQ(label->text(), changed.contains(text) ? changed.at(text) : text);
    }
    EXPECT_FALSE(findVisible(find(view(), "checks"), "fix"));
    EXPECT_EQ(server.connect()->scalar("SELECT @@local_infile"), "1");
    awaitReady();

    // After the restore, the changed setting may be put back.
    startAndConfirm();
    ASSERT_TRUE(restoreEnds());
    QPointer<Sheet> undo = awaitSheet();
    EXPECT_TRUE(shows(undo, "SET GLOBAL local_infile = OFF"));
    click(find<Button>(undo, "confirm"));
    ASSERT_TRUE(eventually([&] { return server.connect()->scalar("SELECT @@local_infile") == "0"; }));

    target.readOnly = true;
    app->model().save(target);
    ASSERT_TRUE(eventually([&] { return settled() && visibleText(view()).contains("Read-only connection"); }));
    EXPECT_FALSE(startButton()->isEnabled());
}

TEST_F(RestoreScreen, ADumpOfSeveralDatabasesSkipsThoseThatHoldTablesUnlessToldOtherwise)
{
    TestDatabase crm("CREATE TABLE leads (n INT)"), fresh("CREATE TABLE f (n INT); INSERT INTO f VALUES (9)");
    BackupJob job = backupJob(database, folder.path());
    job.scope = {BackupScope::Schemas{{database.name(), crm.name(), fresh.name()}}};
    const DumpLocation dump{BackupEngine::run(job, database.profile(), false).path};
    fresh.run("DROP DATABASE " + SQL::ident(fresh.name()));
    crm.run("INSERT INTO leads VALUES (1)");
    launch();
    openDump(dump);

    auto *list = find<RowList>(view(), "dumpDatabases");
    EXPECT_EQ(rowTitles(list), (QStringList{database.name(), crm.name(), fresh.name()}));
    EXPECT_TRUE(shows(view(), "2 of these already exist with 2 tables"));
    EXPECT_TRUE(shows(view(), "Restores 1 database (" + fresh.name() + ") to Sandbox. Skips " + database.name() + ", "
                                  + crm.name() + " (already there)."));
    snapshots("restore-several");

    // Unticked, a database no longer counts, however full it is.
    clickRow(list, database.name());
    EXPECT_TRUE(shows(view(), "This database has 1 table ("));
    pickConflict(RestoreConflict::merge);
    EXPECT_TRUE(shows(view(), "Restores 2 databases (" + crm.name() + ", " + fresh.name() + ")"));
    startAndConfirm();
    ASSERT_TRUE(restoreEnds());
    EXPECT_THAT(crm.rows("SELECT n FROM leads"), testing::ElementsAre("1"));
    EXPECT_EQ(database.value("SELECT n FROM " + SQL::qualified(fresh.name(), "f")), "9");
    EXPECT_TRUE(eventually([&] { return rowTitles(find<RowList>(view(), "dumpDatabases")).size() == 3 && settled(); }));
    database.run("DROP DATABASE IF EXISTS " + SQL::ident(fresh.name()));
}

TEST_F(RestoreScreen, DamageInADatabaseLeftOutStopsNothingAndTickingItChecksAgain)
{
    TestDatabase sound("CREATE TABLE s (n INT); INSERT INTO s VALUES (1)"),
        damaged("CREATE TABLE d (n INT); INSERT INTO d VALUES (2)");
    BackupJob job = backupJob(database, folder.path());
    job.scope = {BackupScope::Schemas{{sound.name(), damaged.name()}}};
    const DumpLocation dump{BackupEngine::run(job, database.profile(), false).path};
    for (const TestDatabase *gone : {&sound, &damaged})
        database.run("DROP DATABASE " + SQL::ident(gone->name()));
    // The stand-in's data files are named by number; its list of definitions says whose each is.
    for (const QJsonValue &schema : QJsonDocument::fromJson(Files::read(dump.path + "/@.contents.json")).array()) {
        if (schema["name"] == damaged.name())
            Files::writeAtomically(dump.path + '/' + schema["objects"][0]["chunks"][0].toString(), "damaged");
    }
    launch();
    openDump(dump);
    EXPECT_TRUE(shows(view(), "Dump is damaged"));
    EXPECT_FALSE(startButton()->isEnabled());

    auto *list = find<RowList>(view(), "dumpDatabases");
    clickRow(list, damaged.name());
    awaitReady();
    EXPECT_FALSE(visibleText(view()).contains("Dump is damaged"));
    clickRow(list, damaged.name());
    ASSERT_TRUE(eventually([&] { return settled() && shows(view(), "Dump is damaged"); }));
    EXPECT_FALSE(startButton()->isEnabled());
}

// A tick and each choice of what becomes of the databases that exist make the boxes below grow or shrink, and with
// them the page, but what stands above them is not drawn again: neither the page's header nor the dump's card. The
// screen then shows what drawing it afresh would, and the choices themselves kept their size all along, also while
// the switch and the warning below them came or went.
TEST_F(RestoreScreen, BoxesThatGrowOrShrinkLeaveWhatStandsAboveThemAsItWasDrawn)
{
    QTemporaryDir dumped;
    QJsonArray schemas{database.name()};
    for (int index = 0; index < 10; ++index)
        schemas.append(database.name() + "_new_" + QString::number(index));
    Files::writeAtomically(dumped.filePath("@.json"),
                           JSON::compact(QJsonObject{
                               {"schemas", schemas}, {"serverVersion", "10.11.6-MariaDB"}, {"origin", "dumpSchemas"}}));
    Files::writeAtomically(dumped.filePath("@.done.json"), "{}");
    launch();
    state().open({dumped.path()});
    ASSERT_TRUE(eventually([&] { return state().dump() && settled(); }));
    settle();
    QWidget *dumpCard = find(view(), "changeDump")->parentWidget();
    const auto labels = view()->findChildren<Label *>();
    QWidget *header = (*std::ranges::find(labels, "Restore", &Label::text))->parentWidget();
    const QString ticked = database.name() + "_new_3";
    const auto tick = [&] {
        const bool was = state().choices().selected.contains(ticked);
        clickRow(find<RowList>(view(), "dumpDatabases"), ticked);
        ASSERT_TRUE(eventually([&] { return settled() && state().choices().selected.contains(ticked) != was; }));
        settle();
    };
    // The first press brings the window to the front, which draws all of it.
    tick();

    Repaints headed(*header), carded(*dumpCard);
    tick();
    EXPECT_TRUE(paintedWithin(headed));
    EXPECT_TRUE(paintedWithin(carded));
    EXPECT_TRUE(showsAsDrawnAfresh(app->window()));

    for (const RestoreConflict conflict : {RestoreConflict::merge, RestoreConflict::replace, RestoreConflict::skip}) {
        headed.painted = carded.painted = {};
        std::vector<std::pair<QRadioButton *, std::unique_ptr<Resizes>>> choices;
        for (QRadioButton *choice : view()->findChildren<QRadioButton *>())
            choices.emplace_back(choice, std::make_unique<Resizes>(*choice));
        pickConflict(conflict);
        ASSERT_TRUE(eventually([&] { return settled() && state().choices().conflict == conflict; }));
        settle();
        EXPECT_TRUE(paintedWithin(headed)) << rawValue(conflict);
        EXPECT_TRUE(paintedWithin(carded)) << rawValue(conflict);
        EXPECT_TRUE(showsAsDrawnAfresh(app->window())) << rawValue(conflict);
        for (const auto &[choice, sizes] : choices) {
            for (const QSize given : sizes->given)
                EXPECT_EQ(given, choice->size()) << rawValue(conflict) << ' ' << choice->objectName().toStdString();
        }
    }
}

// Each step makes boxes of the page come or go, and the page grows or shrinks in one step, from the outside in: no
// control is squeezed smaller than it stands before and after, as it would be by a box laid out in the room it had.
TEST_F(RestoreScreen, ControlsKeepTheirSizeWhileTheBoxesAroundThemComeAndGo)
{
    const DumpLocation dump = makeDump(database, folder.path());
    launch();
    openDump(dump);
    settle();
    const std::pair<const char *, std::function<void()>> steps[] = {
        {"existing database", [&] { pick(find(view(), "targetMode"), "Existing database"); }},
        {"its name", [&] { pickDatabase(database.name()); }},
        {"replace", [&] { pickConflict(RestoreConflict::replace); }},
        {"advanced", [&] { click(find(view(), "advanced")); }},
        {"new database", [&] { pick(find(view(), "targetMode"), "New database"); }},
    };
    for (const auto &[step, take] : steps) {
        std::vector<std::tuple<QPointer<QWidget>, std::unique_ptr<Resizes>, int>> controls;
        for (QWidget *control : view()->findChildren<QWidget *>()) {
            if (control->isVisible() && !control->layout())
                controls.emplace_back(control, std::make_unique<Resizes>(*control), control->height());
        }
        take();
        ASSERT_TRUE(eventually([&] { return settled(); })) << step;
        settle();
        for (const auto &[control, sizes, before] : controls) {
            if (!control || !control->isVisible())
                continue;
            for (const QSize given : sizes->given)
                EXPECT_GE(given.height(), std::min(before, control->height()))
                    << step << ": " << control->metaObject()->className() << ' ' << control->objectName().toStdString();
        }
    }
}

TEST_F(RestoreScreen, ADumpHandedInThroughTheSessionOpensAtOnce)
{
    const DumpLocation dump = makeDump(database, folder.path());
    launch();
    app->session().setRestoreDump(dump);
    ASSERT_TRUE(eventually([&] { return state().dump() && settled(); }));
    EXPECT_TRUE(shows(view(), dump.name()));

    // A folder that is no dump says why, and the drop zone stays.
    click(find(view(), "changeDump"));
    app->session().setRestoreDump({folder.path()});
    ASSERT_TRUE(eventually([&] { return !state().dumpError().isEmpty(); }));
    EXPECT_TRUE(shows(view(), "no @.json metadata in "));
    EXPECT_TRUE(findVisible(view(), "dropZone"));
}

TEST_F(RestoreScreen, EditingTheTargetWhileTheQuestionIsOpenStopsTheStart)
{
    const DumpLocation dump = makeDump(database, folder.path());
    launch();
    ConnectionProfile other = sandboxProfile();
    other.name = "Other";
    restoreOnto(other, dump);
    awaitReady();
    click(startButton());
    const QPointer<Sheet> sheet = awaitSheet();

    other.host = "localhost";
    app->model().save(other);
    ASSERT_TRUE(eventually([&] { return settled(); }));
    ASSERT_TRUE(sheet);
    click(find<Button>(sheet, "confirm"));
    EXPECT_TRUE(eventually([&] { return app->toast().contains("the connection changed"); })) << app->toast();
    EXPECT_EQ(runningRestore(), nullptr);
    EXPECT_TRUE(app->model().operations().empty());
}

TEST_F(RestoreScreen, ReplicasOfTheTargetKeepTheBinaryLogOn)
{
    const PrivateServer primary({"--log-bin", "--server-id=1"});
    const PrivateServer replica({"--server-id=2", "--report-host=127.0.0.1"});
    const DumpLocation dump = makeDump(database, folder.path());
    launch();
    ConnectionProfile target = primary.profile();
    target.name = "Primary";
    restoreOnto(target, dump);
    // A binary log that nobody reads may be skipped.
    EXPECT_FALSE(visibleText(view()).contains("Replicas follow this server")) << visibleText(view());
    click(view(), "advanced");
    EXPECT_TRUE(find<Switch>(view(), "skipBinlog")->isChecked());

    replica.connect()->query("CHANGE MASTER TO MASTER_HOST = '127.0.0.1', MASTER_PORT = "
                             + QString::number(primary.port())
                             + ", MASTER_USER = " + SQL::literal(sandboxVariable("TOVRA_TEST_USER"))
                             + ", MASTER_PASSWORD = " + SQL::literal(sandboxVariable("TOVRA_TEST_PASSWORD")));
    replica.connect()->query("START SLAVE");
    ASSERT_TRUE(eventually([&] { return primary.connect()->strings("SHOW REPLICA HOSTS").size() == 1; }));
    click(find<Button>(view(), "recheck"));
    ASSERT_TRUE(eventually([&] { return settled() && visibleText(view()).contains("Replicas follow this server"); }));
    EXPECT_TRUE(shows(view(), "1 replica reads this server's binary log"));
    EXPECT_FALSE(find<Switch>(view(), "skipBinlog")->isChecked());
    EXPECT_FALSE(state().options().skipBinlog);
    snapshots("restore-replicas");
    // It is a warning: the restore may start, and the replica gets the data.
    awaitReady();
    startAndConfirm();
    ASSERT_TRUE(restoreEnds());
    EXPECT_TRUE(eventually([&] {
        return replica.connect()->strings("SELECT word FROM " + SQL::qualified(database.name(), "t")).size() == 1;
    }));
}

TEST_F(RestoreScreen, TooLittleRoomForTheSafetyBackupCannotStart)
{
    const DumpLocation dump = makeDump(database, folder.path());
    database.run("INSERT INTO t SELECT REPEAT('x', 60000) FROM seq_1_to_40; ANALYZE TABLE t");
    const SmallDisk disk(512 * 1024);
    Settings::shared().set(Preferences::lastBackupFolder, disk.path());
    launch();
    openDump(dump);
    replaceDatabase(database.name());
    ASSERT_TRUE(eventually([&] { return settled() && state().plan().destructive; }));
    EXPECT_TRUE(shows(view(), "Too little space for the safety backup"));
    EXPECT_FALSE(startButton()->isEnabled());
    snapshots("restore-no-room");

    // Without a safety backup, the room for it doesn't matter.
    click(find(view(), "backupFirst"));
    ASSERT_TRUE(eventually([&] { return settled() && !state().choices().backupFirst; }));
    EXPECT_FALSE(visibleText(view()).contains("Too little space")) << visibleText(view());
    EXPECT_TRUE(startButton()->isEnabled());
}

} // namespace
} // namespace tovra::test
