#include "TovraCore/Store/QueryHistory.h"

#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/Store/JSONFile.h"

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

/// The entries in front of where a file that was cut off while it was written ends, or nothing when the file
/// isn't one. The next save sets the whole of it aside.
std::optional<Entries> wholeEntriesBeforeTheCut(const QByteArray &bytes)
{
    qsizetype depth = 0, lastEntryEnd = -1;
    bool inString = false, escaped = false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (byte == '\\')
                escaped = true;
            else if (byte == '"')
                inString = false;
        } else if (byte == '"') {
            inString = true;
        } else if (byte == '[' || byte == '{') {
            ++depth;
        } else if (byte == ']' || byte == '}') {
            if (--depth == 1 && byte == '}')
                lastEntryEnd = i;
        }
    }
    if (depth <= 0 || !bytes.trimmed().startsWith('['))
        return std::nullopt;
    return JSON::decode<Entries>(JSON::parse(bytes.left(lastEntryEnd + 1).append(lastEntryEnd < 0 ? "[]" : "]")));
}

bool isPadding(QChar character)
{
    return character.isSpace() || character == u';';
}

QStringView trimmed(QStringView text)
{
    while (!text.isEmpty() && isPadding(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isPadding(text.back()))
        text.chop(1);
    return text;
}

/// Whether the two texts have one normalized form, found without making either: every run goes over the whole
/// history.
bool isSameNormalized(QStringView first, QStringView second)
{
    first = trimmed(first);
    second = trimmed(second);
    // Trimmed, the two forms begin and end with what the texts do, which tells most statements apart at once.
    if (first.isEmpty() || second.isEmpty() || first.front() != second.front() || first.back() != second.back())
        return first.isEmpty() && second.isEmpty();
    qsizetype i = 0, j = 0;
    while (i < first.size() && j < second.size()) {
        const bool firstSpace = first[i].isSpace(), secondSpace = second[j].isSpace();
        if (firstSpace != secondSpace)
            return false;
        if (firstSpace) {
            while (first[i].isSpace())
                ++i;
            while (second[j].isSpace())
                ++j;
        } else if (first[i++] != second[j++]) {
            return false;
        }
    }
    return i == first.size() && j == second.size();
}

bool isSameStatement(const QueryHistoryEntry &first, const QueryHistoryEntry &second)
{
    return first.connectionID == second.connectionID && isSameNormalized(first.sql, second.sql);
}

} // namespace

Entries load()
{
    const JSONFile<QueryHistoryEntry> history = file();
    try {
        return history.loadExisting();
    } catch (const Error &) {
        try {
            return wholeEntriesBeforeTheCut(Files::read(history.path())).value_or(Entries());
        } catch (const Error &) {
            return {};
        }
    }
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
    if (const qsizetype extra = qsizetype(entries.size()) - perRun; extra > 0)
        entries.erase(entries.begin(), entries.begin() + extra);

    // The run's entries, the latest last, and which entries of the history they replace. Each looks among them
    // first, since an earlier statement of the run now stands in front of the history.
    Entries added;
    added.reserve(entries.size());
    std::vector<bool> replaced(history.size());
    for (QueryHistoryEntry &entry : entries) {
        if (entry.error)
            entry.error = SQL::redactingSecretsInError(*entry.error, entry.sql);
        entry.sql = SQL::redactingSecrets(entry.sql);
        const auto isEarlier = [&](const QueryHistoryEntry &earlier) { return isSameStatement(earlier, entry); };
        const QueryHistoryEntry *earlier = nullptr;
        if (const auto inRun = std::ranges::find_if(added | std::views::reverse, isEarlier); inRun != added.rend()) {
            entry.id = inRun->id;
            entry.favoriteName = inRun->favoriteName;
            added.erase(std::next(inRun).base());
        } else {
            for (size_t index = 0; index < history.size() && !earlier; ++index) {
                if (!replaced[index] && isEarlier(history[index])) {
                    replaced[index] = true;
                    earlier = &history[index];
                }
            }
            if (earlier) {
                entry.id = earlier->id;
                entry.favoriteName = earlier->favoriteName;
            }
        }
        added.push_back(std::move(entry));
    }

    Entries list(std::move_iterator(added.rbegin()), std::move_iterator(added.rend()));
    list.reserve(list.size() + history.size());
    for (size_t index = 0; index < history.size(); ++index) {
        if (!replaced[index])
            list.push_back(std::move(history[index]));
    }
    qsizetype ordinary = 0;
    std::erase_if(list, [&](const QueryHistoryEntry &kept) { return !kept.favoriteName && ++ordinary > limit; });
    return list;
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
    return trimmed(sql).toString().simplified();
}

} // namespace QueryHistory

} // namespace tovra
