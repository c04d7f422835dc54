#pragma once

#include "TovraCore/MySQLShell/ShellProgress.h"
#include "TovraCore/Store/RunRecord.h"

#include <stop_token>

namespace tovra {

/// How the caller of a backup, restore or import follows it and stops it.
/// The callbacks are optional, and are called on the thread that runs the engine.
struct RunContext
{
    std::stop_token stop;
    ProgressSink onProgress;
    std::function<void(const RunRecord &)> onStart; ///< gets the running record once it is in the history

    /// Reports a step that has no figures.
    void announce(const QString &phase) const;
    void throwIfStopped() const;
};

/// Puts the record into the history as running, does the work, and stores and returns it with the outcome. While it
/// works, the run holds a lock that tells other processes it is alive.
/// The run succeeded unless `work` throws; then the error's text comes first in the message, or `stoppedMessage`
/// when the run was cancelled. A history that cannot be written does not fail the run.
RunRecord recordRun(RunRecord record, const RunContext &context, const std::function<void(RunRecord &)> &work,
                    const QString &stoppedMessage = {});

/// A running record whose process is gone, killed or crashed, as failed with the message "Interrupted".
RunRecord settled(RunRecord record);
/// The history, newest first, each record `settled`. `strictly` throws when the file exists and can't be read.
std::vector<RunRecord> loadHistory(bool strictly = false);

/// Adds a sentence to the record's message.
void appendNote(RunRecord &record, const QString &note);
/// Adds it to a record that `recordRun` finished, and stores that again. A history that cannot be written is let be.
void appendLateNote(RunRecord &record, const QString &note);

} // namespace tovra
