#include "TovraCore/Store/QueryHistory.h"

#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/Store/JSONFile.h"

namespace tovra {

JSON::Members QueryHistoryEntry::members() const
{
    return {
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
    };
}

QJsonObject QueryHistoryEntry::toJSON() const
{
    return JSON::object(members());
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

/// A hash of the connection and of the first and last characters of the statement's normalized form: equal for
/// two runs of one statement, and made from a few characters however long the statement is.
size_t statementKey(const QueryHistoryEntry &entry)
{
    constexpr qsizetype reach = 32;
    const QStringView text = trimmed(entry.sql);
    std::array<char16_t, 2 * reach> ends{};
    qsizetype length = 0;
    const auto take = [&](qsizetype from, qsizetype step) {
        bool afterSpace = false;
        for (qsizetype i = from, taken = 0; i >= 0 && i < text.size() && taken < reach; i += step) {
            const bool isSpace = text[i].isSpace();
            if (!isSpace || !afterSpace) {
                ends[size_t(length++)] = isSpace ? u' ' : text[i].unicode();
                ++taken;
            }
            afterSpace = isSpace;
        }
    };
    take(0, 1);
    take(text.size() - 1, -1);
    return qHash(QStringView(ends.data(), length), qHash(entry.connectionID));
}

/// Finds the earlier run of a statement in a list, the nearest to its front first, and takes each entry at most
/// once. For a few lookups it looks through the list; for many, it makes an index of the list's keys first.
class EarlierRuns
{
public:
    EarlierRuns(const Entries &list, size_t lookups)
        : m_list(list), m_taken(list.size()), m_isIndexed(lookups > indexedFrom)
    {
        for (size_t position = 0; m_isIndexed && position < list.size(); ++position)
            m_positions[statementKey(list[position])].push_back(position);
    }

    std::optional<size_t> take(const QueryHistoryEntry &entry, size_t key)
    {
        const auto isEarlier = [&](size_t position) {
            return !m_taken[position] && isSameStatement(m_list[position], entry);
        };
        if (!m_isIndexed) {
            const auto positions = std::views::iota(size_t(0), m_list.size());
            const auto found = std::ranges::find_if(positions, isEarlier);
            return found == positions.end() ? std::nullopt : std::optional(take(*found));
        }
        const auto bucket = m_positions.find(key);
        if (bucket == m_positions.end())
            return std::nullopt;
        std::vector<size_t> &positions = bucket->second;
        const auto found = std::ranges::find_if(positions, isEarlier);
        if (found == positions.end())
            return std::nullopt;
        const size_t position = *found;
        positions.erase(found);
        return take(position);
    }

    /// Counts the entry that the list has just been given, under its key.
    void add(size_t key)
    {
        if (m_isIndexed)
            m_positions[key].push_back(m_taken.size());
        m_taken.push_back(false);
    }

    bool isTaken(size_t position) const { return m_taken[position]; }

private:
    /// Past this many lookups, the index costs less than a look through the whole list for each.
    static constexpr size_t indexedFrom = 16;

    size_t take(size_t position)
    {
        m_taken[position] = true;
        return position;
    }

    const Entries &m_list;
    std::vector<bool> m_taken;
    bool m_isIndexed;
    std::unordered_map<size_t, std::vector<size_t>> m_positions;
};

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

bool hasFavourites()
{
    QByteArray bytes;
    try {
        bytes = QFileInfo::exists(file().path()) ? Files::read(file().path()) : QByteArray();
    } catch (const Error &) {
        return false;
    }
    // Inside a string a quote is escaped, so the field's name in quotes followed by a colon is a key.
    const QByteArrayView name = "\"favoriteName\"";
    bool namesTheField = false;
    for (qsizetype at = bytes.indexOf(name); at >= 0 && !namesTheField; at = bytes.indexOf(name, at + 1)) {
        qsizetype after = at + name.size();
        while (after < bytes.size() && std::isspace(uchar(bytes[after])))
            ++after;
        namesTheField = after < bytes.size() && bytes[after] == ':';
    }
    bytes.clear();
    return namesTheField && std::ranges::any_of(load(), [](const QueryHistoryEntry &entry) {
               return entry.favoriteName.has_value();
           });
}

Entries adding(QueryHistoryEntry entry, Entries history)
{
    return addingAll({std::move(entry)}, std::move(history));
}

Entries addingAll(Entries entries, Entries history)
{
    return addingRuns({std::move(entries)}, std::move(history));
}

Entries addingRuns(std::vector<Entries> runs, Entries history)
{
    size_t count = 0;
    for (Entries &run : runs) {
        if (const qsizetype extra = std::ssize(run) - perRun; extra > 0)
            run.erase(run.begin(), run.begin() + extra);
        count += run.size();
    }

    // The runs' entries, the latest last, and which entries of the history they replace. Each looks among them
    // first, since an earlier statement of the runs now stands in front of the history.
    Entries added;
    added.reserve(count);
    EarlierRuns inHistory(history, count), inRuns(added, count);
    for (Entries &run : runs) {
        for (QueryHistoryEntry &entry : run) {
            if (entry.error)
                entry.error = SQL::redactingSecretsInError(*entry.error, entry.sql);
            entry.sql = SQL::redactingSecrets(entry.sql);
            const size_t key = statementKey(entry);
            std::optional<size_t> earlier = inRuns.take(entry, key);
            const Entries &holder = earlier ? added : history;
            if (!earlier)
                earlier = inHistory.take(entry, key);
            if (earlier) {
                entry.id = holder[*earlier].id;
                entry.favoriteName = holder[*earlier].favoriteName;
            }
            added.push_back(std::move(entry));
            inRuns.add(key);
        }
    }

    Entries list;
    list.reserve(added.size() + history.size());
    for (size_t index = added.size(); index-- > 0;) {
        if (!inRuns.isTaken(index))
            list.push_back(std::move(added[index]));
    }
    for (size_t index = 0; index < history.size(); ++index) {
        if (!inHistory.isTaken(index))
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

Entries search(const Entries &history, const QString &text, std::stop_token stop)
{
    Entries found;
    for (const QueryHistoryEntry &entry : history) {
        if (stop.stop_requested())
            break;
        if (text.isEmpty() || entry.sql.contains(text, Qt::CaseInsensitive)
            || entry.favoriteName.value_or(QString()).contains(text, Qt::CaseInsensitive))
            found.push_back(entry);
    }
    return found;
}

QString normalized(const QString &sql)
{
    return trimmed(sql).toString().simplified();
}

} // namespace QueryHistory

} // namespace tovra
