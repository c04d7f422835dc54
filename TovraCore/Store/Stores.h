#pragma once

#include "TovraCore/Store/BackupJob.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/JSONFile.h"
#include "TovraCore/Store/RunRecord.h"

/// The record files that both programs use.
namespace tovra::Stores {

inline constexpr size_t historyLimit = 500;

JSONFile<ConnectionProfile> connections();
JSONFile<BackupJob> jobs();
/// Newest first. Change it only through `upsertHistory`.
JSONFile<RunRecord> history();

/// Adds the record or replaces the one with its id, keeping the newest `historyLimit`.
/// Any number of threads and processes may call it at once.
void upsertHistory(const RunRecord &record);

} // namespace tovra::Stores
