#pragma once

#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Backup/RunContext.h"
#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/RestoreOptions.h"

namespace tovra::RestoreEngine {

/// Loads the dump into the profile's server, carrying on where the same restore was interrupted before.
/// A replace proves the dump first, backs up and drops what is in the way, and when the load then fails, loads the
/// safety dump back and says whether the server holds what it held. Without a safety dump, or when putting it back
/// fails too, the message says where the data that was there before is.
/// Blocks and never throws; the record, which is also in the history, tells the outcome.
RunRecord run(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options,
              const RunContext &context = {});

/// "Restore <dump> → <connection>"
QString title(const DumpLocation &dump, const ConnectionProfile &profile);

/// "host:port", and the SSH host's behind which it lies: the server that a restore's progress belongs to.
QString serverKey(const ConnectionProfile &profile);
/// What a confirmation holds of a profile: the server, the account and whether it may write.
QString endpoint(const ConnectionProfile &profile);

/// Where MySQL Shell notes how far the load of this dump into this server and database has come. The options of
/// that load are kept beside it, so that a resume can be told from a new load.
QString progressFile(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options);
/// Whether saved progress exists that a load with these options would carry on from.
bool canResume(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options);
/// The options of each interrupted restore of the dump into that server, by their target database. Those of an
/// interrupted replace have `replaceExisting` set and name in `safetyBackupFolder` the safety dump itself (empty when
/// none was taken): resuming one finishes its load without dropping or backing up again. Reads files.
QMap<QString, RestoreOptions> savedProgress(const DumpLocation &dump, const ConnectionProfile &profile);

/// Whether the error is a refusal to turn the binary log off.
bool isBinlogPrivilegeError(const QString &text);

} // namespace tovra::RestoreEngine
