#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Backup/S3Client.h"
#include "TovraCore/Store/BackupJob.h"

// The dumps of a job, newest first, complete or not. Whatever lies among them and is no dump is left out.
// All of these block.

namespace tovra::BackupCatalog {

/// Never fails: a folder that cannot be listed has no dumps.
std::vector<DumpInfo> dumps(const QString &jobFolder);
/// Whether there is one, complete or not, found without reading them all.
bool hasDumps(const QString &jobFolder);

} // namespace tovra::BackupCatalog

namespace tovra::CloudCatalog {

/// Empty for a job without a bucket. Throws when the bucket cannot be listed.
std::vector<DumpInfo> dumps(const BackupJob &job, std::stop_token stop = {});
/// Whether there is one, as `BackupCatalog::hasDumps`. Throws when the bucket cannot be listed.
bool hasDumps(const BackupJob &job, std::stop_token stop = {});

/// The dump under the key prefix `folder`. Throws when there is none.
DumpInfo inspect(const S3Client &client, const QString &folder);

} // namespace tovra::CloudCatalog

namespace tovra::Retention {

/// The complete dumps beyond the newest `keepLast`, given all dumps newest first. The dump named `justMade` counts as
/// the newest whatever its date, and one under a name that no backup would have chosen is not the job's to delete.
std::vector<DumpInfo> expired(const RetentionPolicy &policy, std::vector<DumpInfo> dumps, const QString &justMade);

} // namespace tovra::Retention
