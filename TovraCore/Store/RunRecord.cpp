#include "TovraCore/Store/RunRecord.h"

namespace tovra {

std::optional<double> RunRecord::duration() const
{
    if (!finishedAt)
        return std::nullopt;
    return double(startedAt.msecsTo(*finishedAt)) / 1000;
}

QJsonObject RunRecord::toJSON() const
{
    return JSON::object({
        {"id", id},
        {"kind", kind},
        {"jobID", jobID},
        {"connectionID", connectionID},
        {"title", title},
        {"path", path},
        {"startedAt", startedAt},
        {"finishedAt", finishedAt},
        {"status", status},
        {"bytes", bytes},
        {"message", message},
        {"scheduled", scheduled},
    });
}

RunRecord RunRecord::fromJSON(const JSON::Fields &fields)
{
    RunRecord record;
    fields.read("id", record.id);
    fields.read("kind", record.kind);
    fields.read("jobID", record.jobID);
    fields.read("connectionID", record.connectionID);
    fields.read("title", record.title);
    fields.read("path", record.path);
    fields.read("startedAt", record.startedAt);
    fields.read("finishedAt", record.finishedAt);
    fields.read("status", record.status);
    fields.read("bytes", record.bytes);
    fields.read("message", record.message);
    fields.read("scheduled", record.scheduled);
    return record;
}

} // namespace tovra
