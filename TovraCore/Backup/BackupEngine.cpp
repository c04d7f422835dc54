#include "TovraCore/Backup/BackupEngine.h"

#include "TovraCore/Backup/Alerts.h"
#include "TovraCore/Backup/BackupStorage.h"
#include "TovraCore/MySQLShell/LineCollector.h"
#include "TovraCore/MySQLShell/ShellRun.h"
#include "TovraCore/MySQLShell/ShellScript.h"

#include <QThread>

namespace tovra::BackupEngine {

namespace {

constexpr auto incomplete = "Dump did not complete. See the log for details.";

bool isConsistencyFailure(const QString &text)
{
    return containsAny(text, {"Consistency check has failed", "Unable to lock tables"}, Qt::CaseInsensitive);
}

/// Has MySQL Shell write the dump, with one retry for each of two known failures.
/// Returns what the user should know about a retry that helped.
QString writeDump(const BackupJob &job, const ConnectionProfile &profile, BackupStorage &storage, const QUuid &runID,
                  const RunContext &context)
{
    DumpOptions options = job.options;
    if (options.threads == 0)
        options.threads = autoThreads(profile, QThread::idealThreadCount());

    const DumpLocation to = storage.location();
    const auto attempt = [&](const QString &logName) {
        return ShellRun{ShellScript::dump(job.scope, to.path, options, to.cloud), profile, logName,
                        to.shellEnvironment(), [&] { return storage.size(); }}
            .run(context.stop, context.onProgress);
    };
    const auto retry = [&](const QString &phase) {
        storage.clear();
        context.announce(phase);
        return attempt(uuidText(runID) + "-retry");
    };

    ShellRun::Result result = attempt(uuidText(runID));
    const auto failure = [&] { return result.errorMessage.value_or(QString()); };
    QString note;
    if (options.consistent && !options.skipConsistencyChecks && isConsistencyFailure(failure())) {
        options.skipConsistencyChecks = true;
        result = retry("Retrying without the lock consistency check");
        note = "The server was busy while locking, so the extra consistency check was skipped. InnoDB tables are from "
               "one consistent snapshot. Grant RELOAD (or BACKUP_ADMIN) to avoid this.";
    }
    if (options.threads > 2 && ShellErrors::isConnectionLoss(failure())) {
        options.threads = 2;
        result = retry("Connection dropped — retrying with 2 threads");
        note = "The server dropped a connection with more threads, so this backup used 2. Set Threads to 2 in the "
               "job's Advanced settings to make it the default.";
        if (ShellErrors::isConnectionLoss(failure()))
            *result.errorMessage += " — the server or a proxy keeps closing long reads. Ask the host to raise "
                                    "net_write_timeout / proxy idle timeout, or back up from a machine closer to the "
                                    "database.";
    }
    if (!result.succeeded)
        throw TovraError::shellFailed(result.exitCode, result.errorMessage.value_or(incomplete));
    return note;
}

void backUp(const BackupJob &job, const ConnectionProfile &profile, BackupStorage &storage, RunRecord &record,
            const RunContext &context)
{
    storage.prepare();
    record.path = storage.location().url();

    QString note;
    try {
        note = writeDump(job, profile, storage, record.id, context);
    } catch (...) {
        storage.discard();
        throw;
    }
    // When the check itself throws, the dump may well be whole, so it stays.
    if (!storage.isComplete()) {
        storage.discard();
        throw TovraError::preflight(incomplete);
    }

    appendNote(record, note);
    record.bytes = storage.size();
    try {
        storage.applyRetention();
    } catch (const Error &error) {
        appendNote(record, "Old backups weren't pruned: " + error.message());
    }
}

} // namespace

RunRecord run(const BackupJob &job, const ConnectionProfile &profile, bool scheduled, const RunContext &context)
{
    const auto storage = BackupStorage::make(job, QDateTime::currentDateTime(), context.stop);
    RunRecord record = recordRun({.kind = RunRecord::Kind::backup,
                                  .jobID = job.id,
                                  .connectionID = profile.id,
                                  .title = job.name,
                                  .path = storage->location().url(),
                                  .scheduled = scheduled},
                                 context, [&](RunRecord &run) { backUp(job, profile, *storage, run, context); });
    if (const auto problem = Alerts::backupFinished(record, job.name))
        appendLateNote(record, *problem);
    return record;
}

int autoThreads(const ConnectionProfile &profile, int cores)
{
    return profile.isOnline() ? 4 : std::max(cores, 4);
}

} // namespace tovra::BackupEngine
