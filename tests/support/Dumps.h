#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Store/BackupJob.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {

/// The job "Nightly" for that one database. It keeps every dump, and is not saved.
BackupJob backupJob(const TestDatabase &database, const QString &destination);

/// Really backs the database up, or throws.
DumpLocation makeDump(const TestDatabase &database, const QString &destination);

/// Only the metadata of a dump that began at that time, such as "2020-01-01 02:00:00".
void writeDumpMetadata(const QString &folder, const QString &begin, bool complete = true);

/// The names in a folder, sorted.
QStringList entries(const QString &folder);

} // namespace tovra::test
