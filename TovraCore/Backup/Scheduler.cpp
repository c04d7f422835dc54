#include "TovraCore/Backup/Scheduler.h"

#include "TovraCore/Platform/TovraPaths.h"

namespace tovra::Scheduler {

namespace {

constexpr int longestIntervalHours = 24 * 366 * 10;
/// A second guard behind the run's own stall limit, far beyond any backup that still makes progress.
constexpr std::chrono::hours runTimeLimit(24);

/// What a scheduled run needs in order to find our data and settings. The service manager may not have it.
QMap<QString, QString> environment()
{
    if (TovraPaths::isOverridden())
        return {{"TOVRA_HOME", TovraPaths::root()}};
    QMap<QString, QString> variables;
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            variables[name] = qEnvironmentVariable(name);
    }
    return variables;
}

} // namespace

QString label(const BackupJob &job)
{
    return "app.tovra.backup." + uuidFileName(job.id);
}

std::optional<ScheduledAgent> agent(const BackupJob &job, const QString &cliPath)
{
    ScheduledAgent agent{.label = label(job),
                         .programArguments = {cliPath, "run", uuidText(job.id)},
                         .logPath = TovraPaths::logs() + "/scheduler.log",
                         .environment = environment(),
                         .runTimeLimit = runTimeLimit};
    if (const auto *every = std::get_if<Schedule::EveryHours>(&job.schedule.rule))
        agent.start = std::chrono::hours(std::clamp(every->hours, 1, longestIntervalHours));
    else if (const auto *daily = std::get_if<Schedule::Daily>(&job.schedule.rule))
        agent.start = ScheduledAgent::CalendarTime{std::nullopt, daily->hour, daily->minute};
    else if (const auto *weekly = std::get_if<Schedule::Weekly>(&job.schedule.rule))
        agent.start = ScheduledAgent::CalendarTime{weekly->dayOfWeek(), weekly->hour, weekly->minute};
    else
        return std::nullopt;
    return agent;
}

void sync(const BackupJob &job, const QString &cliPath)
{
    const auto wanted = agent(job, cliPath);
    if (!job.enabled || !wanted)
        return remove(job);
    TovraPaths::ensure();
    Agents::install(*wanted);
}

void remove(const BackupJob &job)
{
    Agents::remove(label(job));
}

bool isInstalled(const BackupJob &job)
{
    return Agents::labels().contains(label(job));
}

} // namespace tovra::Scheduler
