#include "Tovra/Backups/ActivityView.h"
#include "Tovra/Backups/HistoryTable.h"
#include "Tovra/Backups/ShellBanner.h"
#include "Tovra/Workspace/Hub.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Store/Stores.h"
#include "tests/Tovra/Backups/BackupsFixture.h"
#include "tests/support/Dumps.h"
#include "tests/support/TestBucket.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra::test {
namespace {

using namespace std::chrono_literals;

class Backups : public BackupsFixture
{};

TEST_F(Backups, AJobMadeInTheEditorKeepsTheNewestTwoOfThreeRuns)
{
    launch();
    EXPECT_TRUE(shows(view(), "No backups yet"));
    snapshot(app->window(), "backups-empty");

    click(view(), "New Backup");
    const QPointer<JobEditor> editor = dynamic_cast<JobEditor *>(awaitSheet().data());
    ASSERT_TRUE(editor);
    // The empty page promises the threads that the new job takes.
    click(editor, "advanced");
    const QString threads = find<NumberField>(editor, "threads")->specialValueText().section('(', 1).section(')', 0, 0);
    EXPECT_TRUE(shows(view(), "sensible defaults — " + threads.section(' ', 0, 0) + " threads,"));
    click(editor, "advanced");
    const QString name = database.profile().displayName() + " nightly";
    EXPECT_EQ(find<TextField>(editor, "name")->text(), name);
    EXPECT_EQ(find<Label>(editor, "folder")->text(), folder.path());

    pick(find(editor, "scope"), "Selected databases");
    ASSERT_TRUE(eventually([&] { return rowTitles(find<RowList>(editor, "databases")).contains(database.name()); }));
    EXPECT_THAT(rowTitles(find<RowList>(editor, "databases")), testing::Not(testing::Contains("mysql")));
    EXPECT_FALSE(button(editor, "Save")->isEnabled());
    clickRow(find<RowList>(editor, "databases"), database.name());
    pick(find(editor, "schedule"), "Manual");
    auto *keep = find<NumberField>(editor, "keep");
    keep->setFocus();
    keep->selectAll();
    type("2\t");
    snapshot(app->window(), "backups-editor");
    click(editor, "Save");
    ASSERT_TRUE(eventually([&] { return !topSheet(); }));

    ASSERT_EQ(model().jobs().size(), 1u);
    const BackupJob job = model().jobs().front();
    EXPECT_EQ(job.name, name);
    EXPECT_EQ(job.scope, BackupScope{BackupScope::Schemas{{database.name()}}});
    EXPECT_EQ(job.retention.keepLast, 2);
    EXPECT_TRUE(shows(card(name), "Never"));

    for (int run = 1; run <= 3; ++run) {
        ASSERT_TRUE(eventually([&] { return button(card(name), "backUpNow")->isEnabled(); }));
        click(card(name), "backUpNow");
        awaitIdle(job);
        ASSERT_TRUE(eventually([&] { return model().history().size() == size_t(run); })) << visibleText(card(name));
        EXPECT_EQ(model().lastRun(job)->status, RunRecord::Status::succeeded)
            << model().lastRun(job)->message.value_or("");
        QTest::qWait(1100); // dumps are named by the second
    }
    EXPECT_EQ(completeDumps(job).size(), 2u);
    EXPECT_TRUE(shows(card(name), "Size"));
    snapshot(app->window(), "backups-card");
}

TEST_F(Backups, ANewJobWithTypedInputIsDroppedOnlyAfterAsking)
{
    launch();
    const auto openNew = [&] {
        click(view(), "New Backup");
        return QPointer<JobEditor>(dynamic_cast<JobEditor *>(awaitSheet().data()));
    };
    QPointer<JobEditor> editor = openNew();
    press("Esc"); // nothing typed yet
    EXPECT_FALSE(editor);

    editor = openNew();
    EXPECT_EQ(focused(), find(editor, "name"));
    type(" weekly");
    // Escape, or Return on the question's Cancel, keeps the sheet; Discard drops it.
    for (const char *answer : {"Esc", "↩"}) {
        press("Esc");
        const QPointer<Sheet> question = awaitSheet();
        ASSERT_NE(question.data(), editor.data()) << answer;
        EXPECT_TRUE(shows(question, "Discard the new backup job?"));
        EXPECT_EQ(focused(), button(question, "Cancel"));
        press(answer);
        EXPECT_FALSE(question) << answer;
        ASSERT_TRUE(editor) << answer;
        EXPECT_THAT(find<TextField>(editor, "name")->text().toStdString(), testing::EndsWith(" weekly"));
    }
    find<QWidget>(editor, "cancel")->setFocus(Qt::TabFocusReason);
    press("↩");
    const QPointer<Sheet> question = awaitSheet();
    snapshot(app->window(), "backups-editor-drop");
    press("Tab");
    press("↩");
    EXPECT_FALSE(question);
    EXPECT_TRUE(eventually([&] { return !editor; }));
    EXPECT_TRUE(model().jobs().empty());
}

TEST_F(Backups, BackUpNowAndPickingItsDumpKeepTheFocusOnThePage)
{
    launch();
    const BackupJob job = addJob("Nightly");
    ASSERT_TRUE(eventually([&] { return button(card("Nightly"), "backUpNow")->isEnabled(); }));
    button(card("Nightly"), "backUpNow")->setFocus(Qt::TabFocusReason);
    press("↩");
    awaitIdle(job);
    ASSERT_TRUE(eventually([&] { return model().lastRun(job).has_value(); }));
    settle();
    EXPECT_TRUE(view()->isAncestorOf(focused())) << focused()->objectName().toStdString();

    openSection(BackupSection::restore);
    auto *recent = find<RowList>(app->window(), "recentBackups");
    ASSERT_TRUE(eventually([&] { return recent->isVisible() && recent->count() > 0; }));
    recent->setFocus(Qt::TabFocusReason);
    press("Down");
    press("↩");
    QWidget *restore = app->page<Hub>();
    ASSERT_TRUE(eventually([&] { return !recent->isVisible(); }));
    settle();
    EXPECT_TRUE(restore->isAncestorOf(focused())) << focused()->objectName().toStdString();
    EXPECT_NE(focused()->objectName(), "hubSections");
    snapshot(app->window(), "restore-focus-after-pick");
}

TEST_F(Backups, StopOnARunningBackupLeavesNoDump)
{
    const FakeShell shell(R"(sleep 2; exec "$TOVRA_MYSQLSH" "$@")");
    launch();
    const BackupJob job = addJob("Slow");
    click(card("Slow"), "backUpNow");
    ASSERT_TRUE(eventually([&] { return findVisible(card("Slow"), "progressCard"); }));
    EXPECT_TRUE(shows(card("Slow"), "Stop"));
    snapshot(app->window(), "backups-running");
    click(card("Slow"), "Stop");
    awaitIdle(job);
    EXPECT_EQ(model().lastRun(job)->status, RunRecord::Status::cancelled);
    EXPECT_THAT(entries(job.jobFolder()), testing::IsEmpty());
    EXPECT_TRUE(shows(card("Slow"), "Back Up Now"));
}

TEST_F(Backups, PausingDuringARunAndSavingTheStillOpenEditorLeavesItPaused)
{
    const FakeShell shell(R"(sleep 3; exec "$TOVRA_MYSQLSH" "$@")");
    launch();
    const BackupJob job = addJob("Nightly", {Schedule::Daily{2, 0}});
    click(card("Nightly"), "backUpNow");
    ASSERT_TRUE(eventually([&] { return findVisible(card("Nightly"), "progressCard"); }));
    const QPointer<JobEditor> editor = openEditor("Nightly");
    ASSERT_TRUE(editor);

    // The switch stays on the card while it runs.
    click(find(card("Nightly"), "scheduleSwitch"));
    ASSERT_TRUE(toasts("Nightly paused"));
    EXPECT_FALSE(stored(job.id).enabled);

    click(editor, "Save");
    ASSERT_TRUE(shows(editor, "was changed elsewhere"));
    EXPECT_FALSE(stored(job.id).enabled);
    click(editor, "Cancel");
    awaitIdle(job);
    EXPECT_FALSE(stored(job.id).enabled);
    EXPECT_TRUE(shows(card("Nightly"), "Paused"));
    snapshot(app->window(), "backups-paused");
}

/// A pointer passing over the editor's controls on the way down changes none of them; a control with the focus
/// takes the wheel.
TEST_F(Backups, TheWheelChangesOnlyTheControlWithTheFocus)
{
    launch();
    addJob("Nightly", Schedule{Schedule::Daily{.hour = 2, .minute = 30}});
    const QPointer<JobEditor> editor = openEditor("Nightly");
    click(editor, "advanced");
    const auto value = [&](const char *name) {
        QWidget *control = find(editor, name);
        if (auto *box = qobject_cast<QAbstractSpinBox *>(control))
            return box->text();
        return qobject_cast<QComboBox *>(control)->currentText();
    };
    for (const char *name : {"time", "keep", "schedule", "threads", "compression", "chunkSize"}) {
        find(editor, "name")->setFocus();
        const QString before = value(name);
        // Up raises a number; down goes on to the next item.
        const int notches = qobject_cast<QComboBox *>(find(editor, name)) ? -1 : 1;
        turnWheel(find(editor, name), notches);
        EXPECT_EQ(value(name), before) << name << " changed under a passing pointer";
        find(editor, name)->setFocus();
        turnWheel(find(editor, name), notches);
        EXPECT_NE(value(name), before) << name << " ignores the wheel with the focus";
    }
    click(editor, "Cancel");
}

TEST_F(Backups, ASecondJobCannotTakeTheFirstOnesFolder)
{
    launch();
    addJob("Orders");
    const BackupJob second = addJob("Customers");
    const QPointer<JobEditor> editor = openEditor("Customers");
    fill(find(editor, "name"), "orders");
    click(editor, "Save");
    ASSERT_TRUE(shows(editor, "“Orders” already keeps its backups in"));
    EXPECT_EQ(stored(second.id).name, "Customers");

    // A new job starts under a name of its own, though.
    click(editor, "Cancel");
    addJob(database.profile().displayName() + " nightly");
    EXPECT_EQ(view()->newJob().name, database.profile().displayName() + " nightly 2");
}

TEST_F(Backups, ABackUpTableJobEditedAndSavedStillBacksUpThatTable)
{
    launch();
    app->session().openDataWorkspace();
    ASSERT_TRUE(eventually([&] { return findVisible(app->window(), "sidebar"); }))
        << int(app->session().selectedTab()->kind) << visibleText(app->window());
    RowList *objects = find<RowList>(find(app->window(), "sidebar"), "objects");
    choose(contextMenu(objects, rowPoint(objects, "items")), {"Back Up Table"});
    ASSERT_EQ(model().jobs().size(), 1u);
    const BackupJob job = model().jobs().front();
    const BackupScope tables{BackupScope::Tables{database.name(), {"items"}}};
    EXPECT_EQ(job.scope, tables);
    EXPECT_EQ(app->session().selectedTab()->kind, WorkspaceTab::Kind::backups);
    awaitIdle(job);
    ASSERT_EQ(model().lastRun(job)->status, RunRecord::Status::succeeded) << model().lastRun(job)->message.value_or("");

    const QPointer<JobEditor> editor = openEditor("items backup");
    EXPECT_TRUE(shows(editor, database.name() + ": items"));
    auto *keep = find<NumberField>(editor, "keep");
    keep->setFocus();
    keep->selectAll();
    type("3\t");
    click(editor, "Save");
    ASSERT_TRUE(eventually([&] { return !topSheet(); }));
    EXPECT_EQ(stored(job.id).scope, tables);
    EXPECT_EQ(stored(job.id).retention.keepLast, 3);

    QTest::qWait(1100);
    click(card("items backup"), "backUpNow");
    awaitIdle(job);
    ASSERT_TRUE(eventually([&] { return model().history().size() == 2; }));
    const std::vector<DumpInfo> dumps = BackupCatalog::dumps(job.jobFolder());
    ASSERT_EQ(dumps.size(), 2u);
    EXPECT_EQ(dumps.front().schemas, QStringList{database.name()});
}

TEST_F(Backups, AFailedTimerIsTheOnlyToastAndTheSwitchShowsWhatIsInstalled)
{
    launch();
    const BackupJob job = addJob("Nightly", {Schedule::Daily{2, 0}});
    click(find(card("Nightly"), "scheduleSwitch"));
    ASSERT_TRUE(toasts("Nightly paused"));

    Files::writeAtomically(systemctl.file("down"), "");
    click(find(card("Nightly"), "scheduleSwitch"));
    ASSERT_TRUE(toasts("Couldn't schedule Nightly"));
    QTest::qWait(300);
    EXPECT_THAT(app->toast(), Has("Couldn't schedule Nightly"));
    EXPECT_FALSE(stored(job.id).enabled);
    EXPECT_FALSE(find<Switch>(card("Nightly"), "scheduleSwitch")->isChecked());

    QFile::remove(systemctl.file("down"));
    click(find(card("Nightly"), "scheduleSwitch"));
    ASSERT_TRUE(toasts("Nightly resumed — next run "));
    EXPECT_TRUE(stored(job.id).enabled);
    EXPECT_TRUE(find<Switch>(card("Nightly"), "scheduleSwitch")->isChecked());
}

} // namespace
} // namespace tovra::test

namespace tovra::test {
namespace {

TEST_F(Backups, ABucketTestedInTheEditorIsReachableUntilTheBucketIsEdited)
{
    TestBucket bucket;
    launch();
    click(view(), "New Backup");
    const QPointer<JobEditor> editor = dynamic_cast<JobEditor *>(awaitSheet().data());
    pick(find(editor, "storeIn"), "Cloud storage");
    pick(find(editor, "service"), label(bucket.target().provider));
    fill(find(editor, "bucket"), bucket.target().bucket);
    EXPECT_FALSE(button(editor, "testBucket")->isEnabled());
    fill(find(editor, "endpoint"), bucket.target().endpoint);
    fill(find(editor, "region"), bucket.target().region);
    fill(find(editor, "prefix"), bucket.target().prefix);
    fill(find(editor, "accessKeyID"), bucket.target().accessKeyID);
    fill(find(editor, "secretKey"), bucket.secret());
    click(editor, "testBucket");
    ASSERT_TRUE(shows(editor, "Bucket reachable"));
    snapshot(app->window(), "backups-editor-bucket");

    find<TextField>(editor, "bucket")->setFocus();
    type("x");
    EXPECT_FALSE(visibleText(editor).contains("Bucket reachable"));
    pick(find(editor, "service"), "Amazon S3");
    EXPECT_FALSE(findVisible(editor, "endpoint"));
    EXPECT_EQ(editor->state().job().cloud->endpoint, "");
}

TEST_F(Backups, RestoreLatestHandsTheNewestCompleteDumpToItsConnection)
{
    launch();
    const BackupJob job = addJob("Nightly");
    chooseAction("Nightly", "Restore latest…");
    EXPECT_TRUE(toasts("No complete backup yet"));

    writeDumpMetadata(job.jobFolder() + "/2024-01-01T02-00-00", "2024-01-01 02:00:00");
    writeDumpMetadata(job.jobFolder() + "/2024-02-01T02-00-00", "2024-02-01 02:00:00", false);
    openSection(BackupSection::backups);
    chooseAction("Nightly", "Restore latest…");
    ASSERT_TRUE(eventually([&] { return app->session().restoreDump().has_value(); }));
    EXPECT_EQ(app->session().restoreDump()->path, job.jobFolder() + "/2024-01-01T02-00-00");
    EXPECT_EQ(app->session().sections().backup, BackupSection::restore);
    EXPECT_EQ(app->session().selectedTab()->kind, WorkspaceTab::Kind::backups);
}

TEST_F(Backups, ACardTellsTheStateOfItsJob)
{
    launch();
    const BackupJob weekly = addJob("Weekly", {Schedule::Weekly{2, 3, 30}});
    const BackupJob failed = addJob("Failing");
    Stores::upsertHistory({.jobID = failed.id,
                           .title = "Failing",
                           .startedAt = QDateTime::currentDateTimeUtc().addSecs(-7200),
                           .finishedAt = QDateTime::currentDateTimeUtc().addSecs(-7100),
                           .status = RunRecord::Status::failed,
                           .message = "Access denied for user 'tovra'"});
    ASSERT_TRUE(eventually([&] { return model().lastRun(failed).has_value(); }, std::chrono::seconds(12)));

    EXPECT_TRUE(shows(card("Weekly"), "Running"));
    EXPECT_TRUE(shows(card("Weekly"), "Next "));
    EXPECT_TRUE(shows(card("Failing"), "2 hours ago"));
    EXPECT_TRUE(shows(card("Failing"), "Access denied"));
    EXPECT_FALSE(visibleText(card("Failing")).contains("Size"));
    snapshot(app->window(), "backups-cards");

    // Deleting keeps the dumps.
    writeDumpMetadata(weekly.jobFolder() + "/2024-01-01T02-00-00", "2024-01-01 02:00:00");
    chooseAction("Weekly", "Delete");
    QPointer<Sheet> deletion = awaitSheet();
    snapshot(app->window(), "backups-delete");
    click(deletion, "confirm");
    ASSERT_TRUE(eventually([&] { return model().jobs().size() == 1; }));
    EXPECT_EQ(BackupCatalog::dumps(weekly.jobFolder()).size(), 1u);
}

TEST_F(Backups, ThePageShowsBeforeItsCardsAreMadeAndThenShowsThemAll)
{
    launch();
    constexpr int jobs = 5;
    for (int number = 1; number <= jobs; ++number)
        addJob("Tenant " + QString::number(number));
    BackupsView all(model(), std::nullopt);
    all.resize(1280, 800);
    // Without a turn of the event loop: measuring and making cards would hold up the page's first frame.
    all.show();
    EXPECT_THAT(all.findChildren<JobCard *>(), testing::IsEmpty());
    const auto shown = [&] {
        QStringList names;
        for (JobCard *card : all.findChildren<JobCard *>()) {
            if (card->isVisible())
                names << card->job().name;
        }
        names.sort();
        return names.join(", ");
    };
    EXPECT_TRUE(eventually([&] { return shown() == "Tenant 1, Tenant 2, Tenant 3, Tenant 4, Tenant 5"; }))
        << shown().toStdString();
}

TEST_F(Backups, AJobWhoseConnectionIsGoneCanOnlyBeEditedRestoredOrDeleted)
{
    launch();
    BackupJob orphan = addJob("Orphan", {Schedule::Daily{2, 0}});
    orphan.connectionID = QUuid::createUuid();
    model().save(orphan);
    BackupsView all(model(), std::nullopt);
    showWindow(all, {800, 500});
    JobCard *orphaned = nullptr;
    for (JobCard *card : all.findChildren<JobCard *>())
        orphaned = card->isVisible() && card->job().name == "Orphan" ? card : orphaned;
    ASSERT_TRUE(orphaned);
    EXPECT_TRUE(shows(orphaned, "Missing connection"));
    EXPECT_TRUE(shows(orphaned, "Paused — connection inactive"));
    EXPECT_FALSE(findVisible(orphaned, "scheduleSwitch"));
    EXPECT_FALSE(button(orphaned, "backUpNow")->isEnabled());
    click(find(orphaned, "jobActions"));
    EXPECT_EQ(menuTitles(openMenu()),
              (QStringList{"Edit…", "Pause Schedule", "Show in Folder", "Restore latest…", "-", "Delete"}));
    snapshot(&all, "backups-orphan");
    press("Esc");
}

} // namespace
} // namespace tovra::test

namespace tovra::test {
namespace {

TEST_F(Backups, WithoutMySQLShellTheBannerSaysWhereToGetItAndNothingRuns)
{
    std::optional<ScopedVariable> missing;
    missing.emplace("TOVRA_MYSQLSH", "/nonexistent/mysqlsh");
    Settings::shared().set(SettingKey<QString>{"mysqlshPath"}, "/nonexistent/mysqlsh");
    app.emplace(database.profile());
    openSection(BackupSection::backups);
    addJob("Nightly");
    ASSERT_TRUE(eventually([&] { return findVisible(view(), "shellBanner"); }));
    EXPECT_TRUE(shows(view(), "MySQL Shell is needed for backup & restore"));
    EXPECT_FALSE(button(card("Nightly"), "backUpNow")->isEnabled());
    click(view(), "Copy download address");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), shellDownloadAddress());
    EXPECT_FALSE(shellDownloadAddress().contains("install"));
    snapshot(app->window(), "backups-no-shell");

    missing.reset();
    Settings::shared().set(SettingKey<QString>{"mysqlshPath"}, "");
    click(view(), "Check again");
    ASSERT_TRUE(eventually([&] { return !findVisible(view(), "shellBanner"); }));
    EXPECT_TRUE(button(card("Nightly"), "backUpNow")->isEnabled());
}

} // namespace
} // namespace tovra::test
