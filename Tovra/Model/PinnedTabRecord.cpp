#include "Tovra/Model/PinnedTabRecord.h"

namespace tovra {

QJsonObject PinnedTabRecord::toJSON() const
{
    return JSON::object({{"kind", kind},
                         {"schema", schema},
                         {"name", name},
                         {"objectKind", objectKind},
                         {"text", text},
                         {"textKey", textKey}});
}

PinnedTabRecord PinnedTabRecord::fromJSON(const JSON::Fields &fields)
{
    PinnedTabRecord record;
    fields.read("kind", record.kind);
    fields.read("schema", record.schema);
    fields.read("name", record.name);
    fields.read("objectKind", record.objectKind);
    fields.read("text", record.text);
    fields.read("textKey", record.textKey);
    return record;
}

JSON::Members PinnedText::members() const
{
    return {{"key", key}, {"text", text}};
}

QJsonObject PinnedText::toJSON() const
{
    return JSON::object(members());
}

PinnedText PinnedText::fromJSON(const JSON::Fields &fields)
{
    PinnedText pinned;
    fields.read("key", pinned.key);
    fields.read("text", pinned.text);
    return pinned;
}

} // namespace tovra
