#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Backup/RunContext.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/RestoreOptions.h"

namespace tovra::RestoreEngine {

/// Loads the dump into the profile's server, carrying on where the same restore was interrupted before.
/// Blocks and never throws; the record, which is also in the history, tells the outcome.
RunRecord run(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options,
              const RunContext &context = {});

/// "Restore <dump> → <connection>"
QString title(const DumpLocation &dump, const ConnectionProfile &profile);

/// Where MySQL Shell notes how far the load of this dump into this server and database has come.
QString progressFile(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options);
bool canResume(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options);

/// Whether the error is a refusal to turn the binary log off.
bool isBinlogPrivilegeError(const QString &text);

} // namespace tovra::RestoreEngine
