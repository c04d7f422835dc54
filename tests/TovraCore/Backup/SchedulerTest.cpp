#include "TovraCore/Backup/Scheduler.h"

#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Test.h"

#include <QRegularExpression>

using namespace tovra;
using namespace testing;
using test::Has;

namespace {

class Schedules : public Test
{
protected:
    QString unitPath(const char *suffix) const { return Agents::folder() + '/' + Scheduler::label(job) + suffix; }
    QString unit(const char *suffix) const { return Files::read(unitPath(suffix)); }

    /// What systemd has to say about the two units, with its own account of them if asked.
    QString verification(const QString &logLevel = "info") const
    {
        return runProcess({.program = "systemd-analyze",
                           .arguments = {"--user", "verify", unitPath(".timer"), unitPath(".service")},
                           .environment = {{"SYSTEMD_LOG_LEVEL", logLevel}, {"XDG_RUNTIME_DIR", folder.path()}},
                           .mergeErrors = true})
            .output;
    }

    /// When systemd would start the timer next after `after`, by the zone of $TZ.
    QDateTime systemdNextRun(const QDateTime &after, const QTimeZone &zone) const
    {
        QStringList arguments{"calendar", "--iterations=1",
                              "--base-time=" + after.toTimeZone(zone).toString("yyyy-MM-dd HH:mm:ss")};
        for (const QString &line : unit(".timer").split('\n')) {
            if (line.startsWith("OnCalendar="))
                arguments << line.sliced(11);
        }
        const QString output = QString::fromUtf8(runProcess({"systemd-analyze", arguments}).output);
        QDateTime first;
        static const QRegularExpression utc(R"(\(in UTC\): \w+ (\S+ \S+) UTC)");
        for (const QRegularExpressionMatch &match : utc.globalMatch(output)) {
            const QStringList parts = match.captured(1).split(' ');
            const QDateTime next(QDate::fromString(parts[0], Qt::ISODate), QTime::fromString(parts[1]), Qt::UTC);
            first = first.isValid() ? std::min(first, next) : next;
        }
        return first;
    }

    QTemporaryDir folder;
    const test::ScopedVariable configuration{"XDG_CONFIG_HOME", folder.path()};
    const test::FakeProgram systemctl{"systemctl", R"(! test -e "$here/down" || { echo No bus >&2; exit 1; })"};
    BackupJob job{.schedule = {Schedule::Daily{2, 5}}};
};

} // namespace

TEST_F(Schedules, EachKindBecomesAValidTimer)
{
    const std::pair<Schedule, QString> cases[] = {
        {{Schedule::EveryHours{0}}, "OnActiveSec=3600\nOnUnitActiveSec=3600\n"},
        {{Schedule::EveryHours{6}}, "OnUnitActiveSec=21600\n"},
        {{Schedule::EveryHours{INT_MAX}}, "OnUnitActiveSec=3"},
        {{Schedule::Daily{2, 5}}, "OnCalendar=*-*-* 02:05:00\nPersistent=true\n"},
        {{Schedule::Weekly{1, 2, 30}}, "OnCalendar=Sun *-*-* 02:30:00\n"},
        {{Schedule::Weekly{7, 23, 0}}, "OnCalendar=Sat *-*-* 23:00:00\n"},
    };
    for (const auto &[schedule, lines] : cases) {
        job.schedule = schedule;
        Scheduler::sync(job, "/bin/true");
        EXPECT_THAT(unit(".timer"), Has(lines));
        EXPECT_EQ(verification(), "");
    }
    // A one-shot service that hangs is ended by its start timeout, behind the run's own stall limit.
    EXPECT_THAT(unit(".service"), AllOf(Has("\"run\" \"" + uuidText(job.id)), Has("TOVRA_HOME=" + TovraPaths::root()),
                                        Has("StandardError=append:" + TovraPaths::logs() + "/scheduler.log\n"),
                                        Has("Type=oneshot\n"), Has("\nTimeoutStartSec=86400\n")));
}

TEST_F(Schedules, OnTheDaysTheClocksChangeSystemdRunsWhenTheNextRunSays)
{
    const test::ScopedVariable zoneName("TZ", "Europe/Berlin");
    const QTimeZone zone("Europe/Berlin");
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The first day on which they go forward, so that 02:30 doesn't exist, and the first on which it comes twice.
    std::map<bool, QDate> changes;
    for (const QTimeZone::OffsetData &change : zone.transitions(now, now.addYears(2)))
        changes.try_emplace(change.offsetFromUtc > zone.offsetFromUtc(change.atUtc.addSecs(-1)),
                            change.atUtc.toTimeZone(zone).date());
    ASSERT_EQ(changes.size(), 2u);

    for (const QDate day : {changes[true], changes[false]}) {
        const int weekday = day.dayOfWeek() % 7 + 1;
        for (const Schedule &schedule : {Schedule{Schedule::Daily{2, 30}}, Schedule{Schedule::Weekly{weekday, 2, 30}},
                                         Schedule{Schedule::Daily{2, 0}}, Schedule{Schedule::Daily{3, 0}}}) {
            job.schedule = schedule;
            Scheduler::sync(job, "/bin/true");
            EXPECT_EQ(verification(), "");
            QDateTime after(day.addDays(-1), QTime(12, 0), zone);
            for (int run = 0; run < 3; ++run) {
                const QDateTime expected = *schedule.nextRun(after, zone);
                EXPECT_EQ(systemdNextRun(after, zone).toString(Qt::ISODate), expected.toUTC().toString(Qt::ISODate))
                    << schedule.summary().toStdString() << " after " << after.toString().toStdString();
                after = expected;
            }
        }
    }
}

TEST_F(Schedules, SystemdReadsAwkwardPathsAsTheyAre)
{
    const QString program = folder.filePath("100%h $HOME é");
    QFile::link("/bin/true", program);
    Scheduler::sync(job, program);
    EXPECT_EQ(verification(), "");

    Scheduler::sync(job, "/o'brien/\"%h\\");
    EXPECT_EQ(verification(), "");
    EXPECT_THAT(verification("debug"), Has(R"( sh "/o'brien/\"%h\\" run )"));

    EXPECT_THAT(test::errorOf([&] { Scheduler::sync(job, "/bin/true\nExecStart=/bin/evil"); }), Has("line break"));
}

TEST_F(Schedules, SavingAndPausingTouchOnlyTheTimerSoARunningBackupGoesOn)
{
    const QString timer = "app.tovra.backup." + uuidFileName(job.id) + ".timer";
    Scheduler::sync(job, "/bin/true");
    EXPECT_TRUE(Scheduler::isInstalled(job));
    job.enabled = false;
    Scheduler::sync(job, "/bin/true");
    Scheduler::sync({.schedule = {Schedule::Manual{}}}, "/bin/true");

    EXPECT_THAT(systemctl.calls(),
                ElementsAre("--user daemon-reload", "--user enable " + timer, "--user restart " + timer,
                            "--user disable --now " + timer, "--user daemon-reload"));
    EXPECT_THAT(test::entries(Agents::folder()), IsEmpty());
}

TEST_F(Schedules, AFailedInstallIsThrownAndLeavesNoAgent)
{
    Files::writeAtomically(systemctl.file("down"), "");
    EXPECT_THAT(test::errorOf([&] { Scheduler::sync(job, "/bin/true"); }), Has("No bus"));
    EXPECT_FALSE(Scheduler::isInstalled(job));
}
