#include "Tovra/Model/PinnedTabRecord.h"

namespace tovra {

QJsonObject PinnedTabRecord::toJSON() const
{
    return JSON::object(
        {{"kind", kind}, {"schema", schema}, {"name", name}, {"objectKind", objectKind}, {"text", text}});
}

PinnedTabRecord PinnedTabRecord::fromJSON(const JSON::Fields &fields)
{
    PinnedTabRecord record;
    fields.read("kind", record.kind);
    fields.read("schema", record.schema);
    fields.read("name", record.name);
    fields.read("objectKind", record.objectKind);
    fields.read("text", record.text);
    return record;
}

} // namespace tovra
