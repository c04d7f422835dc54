#include "Tovra/Backups/ActivityView.h"
#include "Tovra/Backups/BackupsView.h"
#include "Tovra/Backups/HistoryTable.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/JobEditorState.h"
#include "TovraCore/Backup/Scheduler.h"
#include "TovraCore/Platform/ScheduledAgent.h"
#include "TovraCore/Store/Stores.h"
#include "bench/Benchmark.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/widgets/Driver.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

using namespace tovra;

namespace {

constexpr int jobCount = 200;
constexpr int dumpsPerJob = 25;

/// 200 jobs of one connection with 25 dumps each on disk, and a full history.
ConnectionProfile writeData(const QString &folder)
{
    const ConnectionProfile profile{.name = "Production", .host = "db.example.com"};
    Stores::connections().save({profile});
    std::vector<BackupJob> jobs;
    std::vector<RunRecord> history;
    for (int i = 0; i < jobCount; ++i) {
        BackupJob job{.name = "Tenant " + QString::number(i),
                      .connectionID = profile.id,
                      .destination = folder,
                      .schedule = {Schedule::Daily{2, i % 60}}};
        for (int dump = 0; dump < dumpsPerJob; ++dump) {
            const QDateTime time = QDateTime(QDate(2024, 1, 1), QTime(2, 0)).addDays(dump);
            test::writeDumpMetadata(job.jobFolder() + '/' + DumpName{time}.text(),
                                    time.toString("yyyy-MM-dd hh:mm:ss"));
        }
        jobs.push_back(job);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < int(Stores::historyLimit); ++i) {
        const BackupJob &job = jobs[size_t(i % jobCount)];
        history.push_back({.jobID = job.id,
                           .connectionID = profile.id,
                           .title = job.name,
                           .path = job.jobFolder() + "/2024-01-01T02-00-00",
                           .startedAt = now.addSecs(-600 * i),
                           .finishedAt = now.addSecs(-600 * i + 95),
                           .status = i % 7 ? RunRecord::Status::succeeded : RunRecord::Status::failed,
                           .bytes = 1'234'567 * i,
                           .message = i % 7 ? std::nullopt : std::optional<QString>("Access denied for user 'tovra'"),
                           .scheduled = i % 2 == 0});
    }
    Stores::jobs().save(jobs);
    Stores::history().save(history);
    return profile;
}

/// The longest that the main thread is busy at a time, from opening the page until a second later: a timer that
/// should fire every 2 ms measures how late it comes.
double longestHold(QWidget &window, const std::function<QWidget *()> &open)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double longest = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, double(clock.elapsed() - last));
        last = clock.elapsed();
    });
    beat.start(2);
    QTimer::singleShot(0, [&] {
        const qint64 start = clock.elapsed();
        QLayoutItem *earlier = window.layout()->takeAt(0);
        delete earlier->widget();
        delete earlier;
        window.layout()->addWidget(open());
        longest = std::max(longest, double(clock.elapsed() - start));
    });
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longest;
}

const bench::Benchmark backupsHub("backups-hub", [] {
    QTemporaryDir folder;
    const ConnectionProfile profile = writeData(folder.path());
    AppModel app;
    if (!test::eventually([&] { return app.history().size() == Stores::historyLimit; }))
        throw Error("The history didn't load.");

    // The pages open in a window that is up already, as they do in the workspace.
    QWidget window;
    Column{new PageHeader("Tovra", "Another page")}.attachTo(&window);
    test::showWindow(window, {1280, 800});

    const double jobs = longestHold(window, [&] { return new BackupsView(app, profile.id); });
    if (window.findChild<BackupsView *>()->jobs().size() != size_t(jobCount))
        throw Error("The page doesn't show the jobs.");
    bench::report("backups-hub-jobs", jobs, "ms", 50);

    const double activity = longestHold(window, [&] { return new ActivityView(app); });
    bench::report("backups-hub-history", activity, "ms", 50);

    QWidget *page = window.findChild<ActivityView *>();
    HistoryTable *table = window.findChild<HistoryTable *>();
    if (table->model()->rowCount() != int(Stores::historyLimit))
        throw Error("The history doesn't list the runs.");
    QPixmap frame(page->size());
    QScrollBar *bar = table->verticalScrollBar();
    std::vector<double> frames;
    for (int value = 0; value <= bar->maximum(); value += bar->pageStep() / 4) {
        frames.push_back(bench::milliseconds([&] {
            bar->setValue(value);
            page->render(&frame);
        }));
    }
    std::ranges::sort(frames);
    bench::report("backups-hub-scroll", frames.back(), "ms", 16);
});

// Quitting right after many quick schedule changes, with a service manager that takes 50 ms a call: how long the quit
// waits, and how many jobs are then left with a timer other than their last change asked for.
const bench::Benchmark scheduleQuit("schedule-quit", [] {
    const QTemporaryDir configuration;
    const test::ScopedVariable configurationHome("XDG_CONFIG_HOME", configuration.path());
    const test::FakeProgram systemctl("systemctl", "sleep 0.05");
    AppModel model;
    std::vector<BackupJob> jobs;
    for (int i = 0; i < 10; ++i)
        jobs.push_back(model.save({.name = "Tenant " + QString::number(i), .schedule = {Schedule::Daily{2, 0}}}));
    for (int change = 1; change <= 21; ++change) {
        for (BackupJob &job : jobs) {
            job.enabled = change % 2 == 1;
            job.schedule = {Schedule::Daily{change, 0}};
            model.save(job);
        }
    }
    bench::report("schedule-quit", bench::milliseconds([&] { model.shutDown(); }), "ms", 3000);
    const auto isWrong = [](const BackupJob &job) {
        const QString timer = Agents::folder() + '/' + Scheduler::label(job) + ".timer";
        return QFile::exists(timer) != job.enabled
               || (job.enabled && !Files::read(timer).contains(QTime(21, 0).toString(Qt::ISODate).toUtf8()));
    };
    bench::report("schedule-quit-wrong", double(std::ranges::count_if(jobs, isWrong)), "jobs", 0);
});

// The job editor of a job with 1,000 or 10,000 dumps in its folder: how long until it knows that there are some, which
// is all it shows of them.
const bench::Benchmark jobEditorDumps("job-editor-dumps", [] {
    for (const int count : {1000, 10000}) {
        QTemporaryDir folder;
        AppModel app;
        const BackupJob job = app.save({.name = "Tenant", .destination = folder.path()});
        for (int dump = 0; dump < count; ++dump) {
            const QDateTime time = QDateTime(QDate(2000, 1, 1), QTime(2, 0)).addSecs(3600 * dump);
            test::writeDumpMetadata(job.jobFolder() + '/' + DumpName{time}.text(),
                                    time.toString("yyyy-MM-dd hh:mm:ss"));
        }
        std::optional<JobEditorState> editor;
        const double found = bench::milliseconds([&] {
            editor.emplace(app, job);
            if (!test::eventually([&] { return editor->hasDumps(); }))
                throw Error("The editor didn't find the dumps.");
        });
        bench::report(QString("job-editor-dumps-%1").arg(count), found, "ms", 100);
    }
});

} // namespace
