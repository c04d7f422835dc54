#include "TovraCore/Backup/RunContext.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "TovraCore/Store/Stores.h"

namespace tovra {

namespace {

void store(const RunRecord &record)
{
    try {
        Stores::upsertHistory(record);
    } catch (const Error &) {
    }
}

/// Held by the process that carries out the run, and let go by the system when that process ends, however it ends.
QString aliveMark(const QUuid &runID)
{
    return TovraPaths::logs() + '/' + uuidText(runID) + ".run";
}

} // namespace

void RunContext::announce(const QString &phase) const
{
    if (onProgress)
        onProgress({.phase = phase});
}

void RunContext::throwIfStopped() const
{
    if (stop.stop_requested())
        throw TovraError::cancelled();
}

RunRecord recordRun(RunRecord record, const RunContext &context, const std::function<void(RunRecord &)> &work,
                    const QString &stoppedMessage)
{
    using enum RunRecord::Status;
    record.startedAt = QDateTime::currentDateTime();
    std::optional<Files::Lock> alive;
    try {
        TovraPaths::ensure();
        alive.emplace(aliveMark(record.id));
    } catch (const Error &) {
    }
    store(record);
    if (context.onStart)
        context.onStart(record);

    try {
        work(record);
        record.status = succeeded;
    } catch (const std::exception &error) {
        record.status = TovraError::is(error, TovraError::Kind::cancelled) ? cancelled : failed;
        const std::optional<QString> notes = std::exchange(record.message, std::nullopt);
        appendNote(record, record.status == cancelled ? stoppedMessage : errorText(error));
        appendNote(record, notes.value_or(QString()));
    }
    record.finishedAt = QDateTime::currentDateTime();
    store(record);
    if (alive) {
        alive.reset();
        QFile::remove(aliveMark(record.id) + ".lock");
    }
    return record;
}

RunRecord settled(RunRecord record)
{
    if (record.status == RunRecord::Status::running && !Files::Lock::isHeld(aliveMark(record.id))) {
        record.status = RunRecord::Status::failed;
        record.message = "Interrupted";
    }
    return record;
}

std::vector<RunRecord> loadHistory(bool strictly)
{
    std::vector<RunRecord> records = strictly ? Stores::history().loadExisting() : Stores::history().load();
    std::ranges::transform(records, records.begin(), settled);
    return records;
}

void appendNote(RunRecord &record, const QString &note)
{
    if (!note.isEmpty())
        record.message = record.message ? *record.message + ' ' + note : note;
}

void appendLateNote(RunRecord &record, const QString &note)
{
    appendNote(record, note);
    store(record);
}

} // namespace tovra
