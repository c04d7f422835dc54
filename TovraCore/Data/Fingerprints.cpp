#include "TovraCore/Data/Fingerprints.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/Data/ExactSelect.h"
#include "TovraCore/Data/UTCSession.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"

#include <QtEndian>

namespace tovra {

namespace {

constexpr qint64 rowsPerReport = 50'000;

/// A short text that is never NULL, and that can't be mistaken for NULL or for two values.
QString digestPart(const ColumnInfo &column)
{
    using enum TypeFamily;
    const QString value = ExactSelect::expression(column);
    const auto orMark = [](const QString &text) { return "IFNULL(" + text + ", 'N')"; };
    switch (typeFamily(column.type)) {
    case exactNumber:
    case singleFloat:
    case doubleFloat:
    case temporal:
        return orMark("CONCAT(" + value + ')');
    case binary:
    case bit:
        return orMark("HEX(" + value + ')');
    // Any result longer than max_allowed_packet would be NULL, and with it every row's digest the same.
    case blob:
    case geometry:
        return orMark("MD5(" + value + ')');
    case text:
    case json:
        return orMark("MD5(CONVERT(" + value + " USING utf8mb4))");
    case string:
    case choice:
    case other:
        return "QUOTE(CAST(" + value + " AS CHAR))";
    }
    Q_UNREACHABLE();
}

QString statement(const QString &database, const Fingerprints::Request &request)
{
    QStringList selected, parts{"''"};
    for (const ColumnInfo &column : request.key)
        selected << ExactSelect::expression(column);
    for (const ColumnInfo &column : request.compared)
        parts << digestPart(column);
    selected << "MD5(CONCAT_WS(',', " + parts.join(", ") + "))";
    return "SELECT " + selected.join(", ") + " FROM " + SQL::qualified(database, request.table) + " LIMIT "
           + QString::number(request.rowLimit + 1);
}

} // namespace

Fingerprints Fingerprints::read(const DataCompare::Side &side, const Request &request, std::stop_token stop,
                                const DataCompare::Progress &progress)
{
    Fingerprints prints;
    const UTCSession session(side.client, std::move(stop));
    side.client.stream(
        statement(side.database, request),
        [&](const std::vector<QueryResult::Column> &columns) {
            for (size_t index = 0; index < request.key.size(); ++index)
                prints.m_keyTypes.push_back(columns[index].type);
        },
        [&](RowView row) {
            prints.add(row);
            if (progress && prints.m_rows.size() % rowsPerReport == 0)
                progress(std::ssize(prints.m_rows));
        });
    if (std::ssize(prints.m_rows) > request.rowLimit)
        throw TovraError::preflight("more than " + grouped(request.rowLimit) + " rows");
    std::ranges::sort(prints.m_rows, {}, [&](const Row &row) { return prints.position(row); });
    return prints;
}

void Fingerprints::add(RowView values)
{
    const CellView digest = values.back();
    if (!digest || digest->size() != sizeof(Row::digest))
        throw Error("The server couldn't compute a row's digest.");
    const size_t start = m_keys.size();
    for (const CellView &value : values.first(values.size() - 1)) {
        const QByteArrayView bytes = value.value_or("");
        const auto length = quint32(bytes.size());
        m_keys.append(reinterpret_cast<const char *>(&length), sizeof length).append(bytes.data(), length);
    }
    const std::string_view key = std::string_view(m_keys).substr(start);
    m_rows.push_back({std::hash<std::string_view>()(key), start, key.size(), {}});
    std::ranges::copy(*digest, m_rows.back().digest.begin());
}

TableDataDiff::Key Fingerprints::key(const Row &row) const
{
    TableDataDiff::Key cells;
    const char *next = m_keys.data() + row.keyStart;
    for (const ValueType type : m_keyTypes) {
        const auto length = qFromUnaligned<quint32>(next);
        cells.push_back({QByteArray(next + sizeof length, length), type});
        next += sizeof length + length;
    }
    return cells;
}

void Fingerprints::compare(const Fingerprints &source, const Fingerprints &target, TableDataDiff &diff)
{
    diff.sourceRows = std::ssize(source.m_rows);
    diff.targetRows = std::ssize(target.m_rows);
    auto theirs = target.m_rows.begin();
    for (const Row &ours : source.m_rows) {
        for (; theirs != target.m_rows.end() && target.position(*theirs) < source.position(ours); ++theirs)
            diff.onlyInTarget.push_back(target.key(*theirs));
        if (theirs == target.m_rows.end() || target.position(*theirs) != source.position(ours))
            diff.onlyInSource.push_back(source.key(ours));
        else if (theirs++->digest != ours.digest)
            diff.changed.push_back(source.key(ours));
    }
    for (; theirs != target.m_rows.end(); ++theirs)
        diff.onlyInTarget.push_back(target.key(*theirs));
}

} // namespace tovra
