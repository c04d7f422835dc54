#include "TovraCore/Store/QueryHistory.h"

#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/Store/JSONFile.h"

#include <list>
#include <map>

namespace tovra {

QJsonObject QueryHistoryEntry::toJSON() const
{
    return JSON::object({
        {"id", id},
        {"sql", sql},
        {"connectionID", connectionID},
        {"connectionName", connectionName},
        {"schema", schema},
        {"ranAt", ranAt},
        {"milliseconds", milliseconds},
        {"rows", rows},
        {"error", error},
        {"favoriteName", favoriteName},
    });
}

QueryHistoryEntry QueryHistoryEntry::fromJSON(const JSON::Fields &fields)
{
    QueryHistoryEntry entry;
    fields.read("id", entry.id);
    fields.read("sql", entry.sql);
    fields.read("connectionID", entry.connectionID);
    fields.read("connectionName", entry.connectionName);
    fields.read("schema", entry.schema);
    fields.read("ranAt", entry.ranAt);
    fields.read("milliseconds", entry.milliseconds);
    fields.read("rows", entry.rows);
    fields.read("error", entry.error);
    fields.read("favoriteName", entry.favoriteName);
    return entry;
}

namespace QueryHistory {

namespace {

JSONFile<QueryHistoryEntry> file()
{
    return JSONFile<QueryHistoryEntry>(TovraPaths::child("query-history.json"));
}

} // namespace

Entries load()
{
    return file().load();
}

void save(const Entries &history)
{
    file().save(history);
}

Entries adding(QueryHistoryEntry entry, Entries history)
{
    return addingAll({std::move(entry)}, std::move(history));
}

Entries addingAll(Entries entries, Entries history)
{
    using Key = std::pair<QUuid, QString>;
    const auto keyOf = [](const QueryHistoryEntry &entry) { return Key(entry.connectionID, normalized(entry.sql)); };
    std::list<QueryHistoryEntry> list(std::move_iterator(history.begin()), std::move_iterator(history.end()));
    std::map<Key, decltype(list)::iterator> latest;
    for (auto entry = list.begin(); entry != list.end(); ++entry)
        latest.try_emplace(keyOf(*entry), entry);

    if (const qsizetype extra = qsizetype(entries.size()) - perRun; extra > 0)
        entries.erase(entries.begin(), entries.begin() + extra);
    for (QueryHistoryEntry &entry : entries) {
        if (entry.error)
            entry.error = SQL::redactingSecretsInError(*entry.error, entry.sql);
        entry.sql = SQL::redactingSecrets(entry.sql);
        const auto [earlier, isNew] = latest.try_emplace(keyOf(entry));
        if (!isNew) {
            entry.id = earlier->second->id;
            entry.favoriteName = earlier->second->favoriteName;
            list.erase(earlier->second);
        }
        earlier->second = list.insert(list.begin(), std::move(entry));
    }

    qsizetype ordinary = 0;
    list.remove_if([&](const QueryHistoryEntry &kept) { return !kept.favoriteName && ++ordinary > limit; });
    return {std::move_iterator(list.begin()), std::move_iterator(list.end())};
}

Entries record(const QueryHistoryEntry &entry, const Entries &history)
{
    Entries updated = adding(entry, history);
    try {
        save(updated);
    } catch (const Error &) {
        // The caller's list stays the newer one, and the next run tries again.
    }
    return updated;
}

Entries search(const Entries &history, const QString &text)
{
    Entries found;
    std::ranges::copy_if(history, std::back_inserter(found), [&](const QueryHistoryEntry &entry) {
        return text.isEmpty() || entry.sql.contains(text, Qt::CaseInsensitive)
               || entry.favoriteName.value_or(QString()).contains(text, Qt::CaseInsensitive);
    });
    return found;
}

QString normalized(const QString &sql)
{
    const auto isPadding = [](QChar character) { return character.isSpace() || character == u';'; };
    QStringView text(sql);
    while (!text.isEmpty() && isPadding(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isPadding(text.back()))
        text.chop(1);
    return text.toString().simplified();
}

} // namespace QueryHistory

} // namespace tovra
