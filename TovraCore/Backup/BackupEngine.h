#pragma once

#include "TovraCore/Backup/RunContext.h"
#include "TovraCore/Store/BackupJob.h"
#include "TovraCore/Store/ConnectionProfile.h"

namespace tovra::BackupEngine {

/// Runs the job to its end: dump, completion check, retention, history record and alerts.
/// Blocks and never throws; the record tells the outcome. A run that fails or is stopped removes what it wrote,
/// unless that may be a complete dump.
RunRecord run(const BackupJob &job, const ConnectionProfile &profile, bool scheduled, const RunContext &context = {});

/// The threads of a job that leaves the number open. A distant server gets few, whatever the machine has.
int autoThreads(const ConnectionProfile &profile, int cores);

} // namespace tovra::BackupEngine
