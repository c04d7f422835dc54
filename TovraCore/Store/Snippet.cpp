#include "TovraCore/Store/Snippet.h"

#include "TovraCore/SQL/Parameters.h"

namespace tovra {

QStringList Snippet::parameters() const
{
    return SQLParameters::names(sql);
}

JSONFile<Snippet> Snippet::store()
{
    return JSONFile<Snippet>(TovraPaths::child("snippets.json"));
}

JSONFile<QString> Snippet::folderStore()
{
    return JSONFile<QString>(TovraPaths::child("snippet-folders.json"));
}

JSON::Members Snippet::members() const
{
    return {
        {"id", id},           {"name", name},     {"sql", sql},
        {"created", created}, {"folder", folder}, {"connectionID", connectionID},
        {"updated", updated},
    };
}

QJsonObject Snippet::toJSON() const
{
    return JSON::object(members());
}

Snippet Snippet::fromJSON(const JSON::Fields &fields)
{
    Snippet snippet;
    fields.read("id", snippet.id);
    fields.read("name", snippet.name);
    fields.read("sql", snippet.sql);
    fields.readIfPresent("created", snippet.created);
    fields.readIfPresent("folder", snippet.folder);
    fields.read("connectionID", snippet.connectionID);
    snippet.updated = fields.optional<QDateTime>("updated").value_or(snippet.created);
    return snippet;
}

} // namespace tovra
