#include "TovraCore/Platform/ScheduledAgent.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <QTimeZone>

namespace tovra::Agents {

namespace {

QString unitPath(const QString &unit)
{
    return folder() + '/' + unit;
}

/// The text as the rest of a unit's line, where "%" begins a placeholder.
QString literal(QString text)
{
    if (text.contains('\n') || text.contains('\r'))
        throw Error("A schedule can't use a path with a line break: " + text);
    return text.replace('%', "%%");
}

QString quoted(const QString &word)
{
    return '"' + literal(word).replace('\\', "\\\\").replace('"', "\\\"") + '"';
}

QString commandLine(QStringList words)
{
    // systemd refuses a program with these in its path, however they are escaped.
    if (words.first().contains(QRegularExpression(R"(["'\\\t])")))
        words = QStringList{"/bin/sh", "-c", "exec \"$@\"", "sh"} + words;
    // The colon turns the expansion of "$" off.
    words.first().prepend(':');
    std::ranges::transform(words, words.begin(), quoted);
    return words.join(' ');
}

QStringList serviceLines(const ScheduledAgent &agent)
{
    QStringList lines{"[Service]",
                      "Type=oneshot",
                      "Nice=10",
                      "ExecStart=" + commandLine(agent.programArguments),
                      "StandardOutput=append:" + literal(agent.logPath),
                      "StandardError=append:" + literal(agent.logPath)};
    // A one-shot service runs while it starts, so its start timeout is the limit of the run.
    if (agent.runTimeLimit)
        lines << "TimeoutStartSec=" + QString::number(agent.runTimeLimit->count());
    for (const auto &[name, value] : agent.environment.asKeyValueRange())
        lines << "Environment=" + quoted(name + '=' + value);
    return lines;
}

/// systemd passes over a time of day that the clocks skip, such as 02:30 when they go from 02:00 to 03:00. For each
/// such day of the coming years this gives the moment the clocks land, when the run is due instead.
QStringList skippedDays(const ScheduledAgent::CalendarTime &at)
{
    constexpr int yearsAhead = 10;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList days;
    for (const QTimeZone::OffsetData &change : zone.transitions(now, now.addYears(yearsAhead))) {
        const int before = zone.offsetFromUtc(change.atUtc.addSecs(-1));
        if (change.offsetFromUtc <= before)
            continue;
        // Local clock readings, carried in UTC so that nothing converts them.
        const QDateTime gapStart = change.atUtc.addSecs(before), landing = change.atUtc.addSecs(change.offsetFromUtc);
        for (const QDate day : {gapStart.date(), landing.date()}) {
            const QDateTime shown(day, QTime(at.hour, at.minute), Qt::UTC);
            if (shown >= gapStart && shown < landing && (!at.weekday || day.dayOfWeek() == *at.weekday)) {
                days << landing.toString("yyyy-MM-dd HH:mm:ss");
                break;
            }
        }
    }
    return days;
}

QStringList timerLines(const ScheduledAgent &agent)
{
    QStringList lines{"[Timer]"};
    if (const auto *interval = std::get_if<std::chrono::seconds>(&agent.start)) {
        const QString seconds = QString::number(interval->count());
        lines << "OnActiveSec=" + seconds << "OnUnitActiveSec=" + seconds;
    } else {
        const auto &[weekday, hour, minute] = std::get<ScheduledAgent::CalendarTime>(agent.start);
        const QTime time(hour, minute);
        if (!time.isValid())
            throw Error("The schedule's time of day doesn't exist.");
        const QString day = weekday ? QLocale::c().dayName(*weekday, QLocale::ShortFormat) + ' ' : QString();
        lines << "OnCalendar=" + day + "*-*-* " + time.toString(Qt::ISODate);
        for (const QString &landing : skippedDays(std::get<ScheduledAgent::CalendarTime>(agent.start)))
            lines << "OnCalendar=" + landing;
    }
    return lines << "Persistent=true"
                 << ""
                 << "[Install]"
                 << "WantedBy=timers.target";
}

void writeUnit(const QString &unit, const QStringList &lines)
{
    const QString text = "[Unit]\nDescription=Tovra scheduled backup\n\n" + lines.join('\n') + '\n';
    Files::writeAtomically(unitPath(unit), text.toUtf8());
}

void systemctl(const QStringList &arguments)
{
    const ProcessResult result =
        runProcess({.program = "systemctl", .arguments = QStringList{"--user"} + arguments, .mergeErrors = true});
    if (result.exitCode != 0)
        throw Error("systemctl " + arguments.first() + " failed: " + QString::fromUtf8(result.output).trimmed());
}

void trySystemctl(const QStringList &arguments)
{
    try {
        systemctl(arguments);
    } catch (const Error &) {
    }
}

} // namespace

QString folder()
{
    return TovraPaths::userConfigFolder() + "/systemd/user";
}

QStringList labels()
{
    QStringList names;
    for (const QFileInfo &timer : QDir(folder()).entryInfoList({"*.timer"}, QDir::Files, QDir::Name))
        names << timer.completeBaseName();
    return names;
}

void install(const ScheduledAgent &agent)
{
    const QString timer = agent.label + ".timer";
    try {
        Files::makeFolder(folder());
        writeUnit(agent.label + ".service", serviceLines(agent));
        writeUnit(timer, timerLines(agent));
        systemctl({"daemon-reload"});
        systemctl({"enable", timer});
        systemctl({"restart", timer});
    } catch (const Error &) {
        remove(agent.label);
        throw;
    }
}

void remove(const QString &label)
{
    const QString timer = label + ".timer";
    const bool wasInstalled = QFile::exists(unitPath(timer));
    if (wasInstalled)
        trySystemctl({"disable", "--now", timer});
    QFile::remove(unitPath(timer));
    QFile::remove(unitPath(label + ".service"));
    // Left behind, the time of the last run would make a resumed schedule catch up on its pause.
    QFile::remove(TovraPaths::userDataFolder() + "/systemd/timers/stamp-" + timer);
    if (wasInstalled)
        trySystemctl({"daemon-reload"});
}

bool runWhileLoggedOut()
{
    // systemd keeps a file per lingering user, named after the account.
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    return !user.isEmpty() && QFile::exists("/var/lib/systemd/linger/" + user);
}

} // namespace tovra::Agents
