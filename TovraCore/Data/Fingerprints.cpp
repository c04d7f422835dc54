#include "TovraCore/Data/Fingerprints.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/Data/ExactSelect.h"
#include "TovraCore/Data/UTCSession.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"

#include <QtEndian>

#include <unordered_map>

namespace tovra {

namespace {

constexpr qint64 rowsPerReport = 50'000;

/// The arguments for CONCAT_WS: short texts that can't be mistaken for NULL or for other values in a row.
QString digestPart(const ColumnInfo &column)
{
    using enum TypeFamily;
    const QString value = ExactSelect::expression(column);
    const auto orMark = [&](const QString &text) { return column.nullable ? "IFNULL(" + text + ", 'N')" : text; };
    switch (typeFamily(column.type)) {
    case exactNumber:
    case singleFloat:
    case doubleFloat:
    case temporal:
        return orMark(value);
    case binary:
    case bit:
        return orMark("HEX(" + value + ')');
    // Any result longer than max_allowed_packet would be NULL, and with it every row's digest the same.
    case blob:
    case geometry:
        return orMark("SHA1(" + value + ')');
    case text:
    case json:
        return orMark("SHA1(CONVERT(" + value + " USING utf8mb4))");
    case string:
    case choice:
    case other:
        return orMark("CHAR_LENGTH(" + value + ')') + ", CAST(" + value + " AS CHAR)";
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
    // MariaDB computes MD5 more slowly, and two connections that do so at once hold each other up.
    selected << "SHA1(CONCAT_WS(',', " + parts.join(", ") + "))";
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
    m_rows.push_back({start, m_keys.size() - start, {}});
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

    // Both sides usually arrive in one order, so that few rows wait for their counterpart at any time.
    using Waiting = std::unordered_map<std::string_view, const Row *>;
    Waiting ours, theirs;
    const auto meet = [&](const Fingerprints &side, const Row &row, Waiting &own, Waiting &others) {
        const auto counterpart = others.extract(side.packedKey(row));
        if (!counterpart)
            own.emplace(side.packedKey(row), &row);
        else if (counterpart.mapped()->digest != row.digest)
            diff.changed.push_back(source.key(&side == &source ? row : *counterpart.mapped()));
    };
    for (size_t index = 0; index < std::max(source.m_rows.size(), target.m_rows.size()); ++index) {
        if (index < source.m_rows.size())
            meet(source, source.m_rows[index], ours, theirs);
        if (index < target.m_rows.size())
            meet(target, target.m_rows[index], theirs, ours);
    }
    for (const auto &[packed, row] : ours)
        diff.onlyInSource.push_back(source.key(*row));
    for (const auto &[packed, row] : theirs)
        diff.onlyInTarget.push_back(target.key(*row));
}

} // namespace tovra
