#pragma once

#include "TovraCore/Platform/ScheduledAgent.h"
#include "TovraCore/Store/BackupJob.h"

/// Keeps one agent per scheduled job, which starts "tovra-cli run <job-id>". The installed agents are the only state.
/// `sync` and `remove` wait for the service manager; call them off the main thread, in the order of the changes.
namespace tovra::Scheduler {

QString label(const BackupJob &job);
/// Nothing for a manual schedule.
std::optional<ScheduledAgent> agent(const BackupJob &job, const QString &cliPath);

/// Installs, replaces or removes the job's agent. When it throws, the job is left unscheduled.
void sync(const BackupJob &job, const QString &cliPath);
/// Never fails.
void remove(const BackupJob &job);
bool isInstalled(const BackupJob &job);

} // namespace tovra::Scheduler
