#include "Tovra/Backups/ActivityView.h"
#include "Tovra/Backups/HistoryTable.h"
#include "Tovra/Backups/ProgressCard.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "TovraCore/Store/Stores.h"
#include "tests/Tovra/Backups/BackupsFixture.h"
#include "tests/support/Paths.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tovra::test {
namespace {

class Activity : public BackupsFixture
{
protected:
    HistoryTable *history() { return find<HistoryTable>(app->window(), "history"); }
    /// The rows of the history table, 0 while it is hidden for having none.
    int rows()
    {
        const auto *table = findVisible<HistoryTable>(app->window(), "history");
        return table ? table->model()->rowCount() : 0;
    }
    QString cell(int row, int column) { return history()->model()->index(row, column).data().toString(); }
};

TEST_F(Activity, AScheduledRunShowsInTheHistoryWithItsLog)
{
    launch();
    const BackupJob job = addJob("From the timer");
    openSection(BackupSection::history);
    // Before any run, the page says what will be listed, in place of a bare header.
    EXPECT_TRUE(shows(app->window(), "No past runs yet"));
    EXPECT_FALSE(findVisible<HistoryTable>(app->window(), "history"));
    snapshot(app->window(), "backups-history-empty");

    const ProcessResult run = runProcess({buildPath("bin/tovra-cli"), {"run", uuidText(job.id)}});
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
    ASSERT_TRUE(eventually([&] { return rows() == 1; }, std::chrono::seconds(12)));
    EXPECT_FALSE(findVisible(app->window(), "noRuns"));
    const RunRecord record = model().history().front();
    EXPECT_EQ(record.status, RunRecord::Status::succeeded);
    EXPECT_EQ(cell(0, HistoryTable::what), "From the timer");
    EXPECT_NE(cell(0, HistoryTable::took), "—");
    EXPECT_NE(cell(0, HistoryTable::size), "—");

    // Of the logs that a run's attempts wrote, the newest is the one to read.
    const QString first = HistoryTable::logFile(record);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_THAT(Files::read(first), Has("data dump"));
    QTest::qWait(1100);
    Files::writeAtomically(TovraPaths::logs() + '/' + uuidText(record.id) + "-retry.log", "second attempt");
    EXPECT_TRUE(HistoryTable::logFile(record).endsWith("-retry.log")) << HistoryTable::logFile(record);
    EXPECT_EQ(HistoryTable::logFile({}), "");
    snapshot(app->window(), "backups-history");

    // The log button hands the file to the desktop, and says so when no program took it.
    const struct
    {
        const char *opener;
        const char *toast;
    } openers[] = {
        {"exit 0", ""},
        {"echo 'xdg-open: no method available for opening' >&2; exit 3", "xdg-open: no method available for opening"}};
    for (const auto &[opener, toast] : openers) {
        model().dismissToast();
        const FakeProgram xdgOpen("xdg-open", opener);
        click(history()->viewport(), history()->actionRect(0, HistoryTable::Action::log).center());
        ASSERT_TRUE(eventually([&] { return xdgOpen.calls().size() == 1; }));
        EXPECT_THAT(xdgOpen.calls().front(), Has("-retry.log"));
        if (*toast) {
            EXPECT_TRUE(toasts("Couldn't open the log " + HistoryTable::logFile(record) + ": " + toast));
            EXPECT_TRUE(model().toast()->isError);
        } else {
            QTest::qWait(200);
            EXPECT_EQ(app->toast(), "");
        }
    }

    // By keys: the list takes the focus, shows it on a row, opens that row's log by Return or Space, and Tab leaves.
    for (const char *key : {"↩", "Space"}) {
        const FakeProgram xdgOpen("xdg-open", "exit 0");
        find(app->window(), "hubSections")->setFocus(Qt::TabFocusReason);
        for (int step = 0; step < 20 && focused() != history(); ++step)
            press("Tab");
        ASSERT_EQ(focused(), history()) << key;
        EXPECT_EQ(history()->currentIndex().row(), 0) << key;
        press(key);
        ASSERT_TRUE(eventually([&] { return xdgOpen.calls().size() == 1; })) << key;
        EXPECT_THAT(xdgOpen.calls().front(), Has("-retry.log"));
    }
    snapshot(app->window(), "backups-history-focus");
    press("Tab");
    EXPECT_NE(focused(), history());
    press("⇧Tab");
    EXPECT_EQ(focused(), history());
}

TEST_F(Activity, ARunningBackupHasACardAboveTheHistoryUntilItEnds)
{
    const FakeShell shell(R"(sleep 2; exec "$TOVRA_MYSQLSH" "$@")");
    launch();
    const BackupJob job = addJob("Slow");
    openSection(BackupSection::history);
    auto *view = app->page<ActivityView>();
    EXPECT_FALSE(findVisible(view, "progressCard"));
    model().runBackup(job);
    ASSERT_TRUE(eventually([&] { return findVisible(view, "progressCard"); }));
    EXPECT_TRUE(shows(view, "Slow"));
    snapshot(app->window(), "backups-activity-running");
    ASSERT_TRUE(eventually([&] { return model().history().size() == 1 && !model().operation(job); }));

    // For the while that an ended run keeps its card, the card says how it ended, not the phase it was last in.
    auto *card = findVisible<ProgressCard>(view, "progressCard");
    ASSERT_TRUE(card);
    EXPECT_FALSE(findVisible(view, "stop"));
    const QString text = visibleText(card);
    EXPECT_THAT(text, Has("Finished"));
    EXPECT_THAT(text, Has("1 thread"));
    for (const char *stale : {"Finishing", "Dumping", "%", "1 threads"})
        EXPECT_THAT(text, testing::Not(Has(stale))) << stale;
    snapshot(app->window(), "backups-activity-finished");
}

TEST_F(Activity, AnEndedRunsCardSaysWhetherItStoppedOrFailedAndWhy)
{
    launch();
    openSection(BackupSection::history);
    auto *view = app->page<ActivityView>();
    const auto cardText = [&] { return visibleText(findVisible(view, "progressCard")); };
    {
        const FakeShell shell(R"(sleep 5; exec "$TOVRA_MYSQLSH" "$@")");
        const BackupJob job = addJob("Stopped early");
        model().runBackup(job);
        ASSERT_TRUE(eventually([&] { return findVisible(view, "stop"); }));
        EXPECT_THAT(cardText(), testing::Not(Has("Stopped")));
        click(findVisible(view, "stop"));
        ASSERT_TRUE(eventually([&] { return !model().operation(job); }));
        EXPECT_EQ(model().operations().front()->record()->status, RunRecord::Status::cancelled);
        EXPECT_THAT(cardText(), Has("Stopped"));
        EXPECT_THAT(cardText(), testing::Not(Has("Starting")));
        EXPECT_FALSE(findVisible(view, "stop"));
        snapshot(app->window(), "backups-activity-stopped");
    }
    {
        const FakeShell shell(R"([ "$1" = --version ] && exec "$TOVRA_MYSQLSH" "$@"
echo "ERROR: No space left on the backup disk"; exit 1)");
        const BackupJob job = addJob("Out of room");
        model().runBackup(job);
        ASSERT_TRUE(eventually([&] { return !model().operation(job); }));
        const RunRecord &record = *model().operations().front()->record();
        ASSERT_EQ(record.status, RunRecord::Status::failed);
        ASSERT_TRUE(record.message);
        // The newest card is on top, and its detail is the run's own message.
        EXPECT_THAT(cardText(), Has("Failed"));
        EXPECT_THAT(cardText(), Has(*record.message));
        EXPECT_THAT(*record.message, Has("No space left"));
        snapshot(app->window(), "backups-activity-failed");
    }
}

TEST_F(Activity, TheDumpButtonRevealsAFolderAndCopiesABucketAddress)
{
    launch();
    const QDateTime start = QDateTime::currentDateTimeUtc();
    Stores::upsertHistory({.title = "To the bucket",
                           .path = "s3://bucket/tovra/nightly/2024",
                           .startedAt = start,
                           .finishedAt = start.addSecs(65),
                           .status = RunRecord::Status::failed,
                           .bytes = 0,
                           .message = "Cloud storage said 403",
                           .scheduled = true});
    openSection(BackupSection::history);
    ASSERT_TRUE(eventually([&] { return rows() == 1; }, std::chrono::seconds(12)));
    EXPECT_EQ(cell(0, HistoryTable::took), "1m 5s");
    EXPECT_EQ(cell(0, HistoryTable::when), QLocale().toString(start.toLocalTime().date(), "d MMM yyyy") + ", "
                                               + QLocale().toString(start.toLocalTime().time(), QLocale::ShortFormat));
    EXPECT_EQ(cell(0, HistoryTable::size), "Zero bytes");
    click(history()->viewport(), history()->actionRect(0, HistoryTable::Action::dump).center());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "s3://bucket/tovra/nightly/2024");

    // And by keys, on the focused row.
    QGuiApplication::clipboard()->clear();
    history()->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(focused(), history());
    press("⌘↩");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "s3://bucket/tovra/nightly/2024");
}

TEST_F(Activity, ARunWhoseProcessIsGoneReadsInterrupted)
{
    launch();
    Stores::upsertHistory({.title = "Killed", .startedAt = QDateTime::currentDateTimeUtc()});
    openSection(BackupSection::history);
    ASSERT_TRUE(eventually([&] { return rows() == 1; }, std::chrono::seconds(12)));
    EXPECT_EQ(model().history().front().status, RunRecord::Status::failed);
    EXPECT_EQ(model().history().front().message, "Interrupted");
    EXPECT_EQ(cell(0, HistoryTable::took), "—");
}

} // namespace
} // namespace tovra::test
