#include "TovraCore/Backup/RunContext.h"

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
    return record;
}

void appendNote(RunRecord &record, const QString &note)
{
    if (!note.isEmpty())
        record.message = record.message ? *record.message + ' ' + note : note;
}

} // namespace tovra
