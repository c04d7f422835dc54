#include "TovraCore/Data/DataCompare.h"

#include "TovraCore/Data/Fingerprints.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <charconv>
#include <future>

namespace tovra {

QString TableDataDiff::keyText(const Key &key)
{
    QStringList texts;
    for (const Cell &cell : key)
        texts << (cell.bytes ? displayText(*cell.bytes, cell.type) : "NULL");
    return texts.join(',');
}

namespace DataCompare {

namespace {

/// Numbers go ahead of all texts: comparing a mixed pair as text would put 9 < 10 < 1a < 9 in a circle.
auto sortOrder(const Cell &cell)
{
    const std::string_view text(cell.bytes->constData(), cell.bytes->size());
    double number = 0;
    const bool isNumber = SQL::isDecimalNumber(*cell.bytes)
                          && std::from_chars(text.data(), text.data() + text.size(), number).ec == std::errc();
    return std::tuple(!isNumber, number, text);
}

void sortKeys(std::vector<TableDataDiff::Key> &keys)
{
    std::ranges::sort(keys, [](const TableDataDiff::Key &a, const TableDataDiff::Key &b) {
        const auto [left, right] = std::ranges::mismatch(a, b);
        return left != a.end() && right != b.end() && sortOrder(*left) < sortOrder(*right);
    });
}

bool sameColumns(QStringList a, QStringList b)
{
    a.sort();
    b.sort();
    return a == b;
}

/// A failure on one side stops the other, and it is the failure that is thrown.
void compareRows(const Side &source, const Side &target, const Fingerprints::Request &request, std::stop_token stop,
                 const Progress &progress, TableDataDiff &diff)
{
    std::stop_source giveUp;
    const std::stop_callback forward(stop, [&] { giveUp.request_stop(); });
    std::exception_ptr failure;
    const auto read = [&, origin = OriginScope::current()](const Side &side, const Progress &report) {
        const OriginScope scope(origin);
        try {
            return std::optional(Fingerprints::read(side, request, giveUp.get_token(), report));
        } catch (...) {
            if (giveUp.request_stop())
                failure = std::current_exception();
            return std::optional<Fingerprints>();
        }
    };
    auto targetRead = std::async(std::launch::async, [&] { return read(target, {}); });
    const auto ours = read(source, progress);
    const auto theirs = targetRead.get();
    if (failure)
        std::rethrow_exception(failure);
    if (!ours || !theirs || stop.stop_requested())
        throw TovraError::interrupted();

    Fingerprints::compare(*ours, *theirs, diff);
    for (auto *keys : {&diff.onlyInSource, &diff.changed, &diff.onlyInTarget})
        sortKeys(*keys);
}

} // namespace

TableDataDiff diff(const QString &table, const Side &source, const Side &target, std::stop_token stop,
                   const Progress &progress, qint64 rowLimit)
{
    const MySQLClient::StopScope sourceScope(source.client, stop), targetScope(target.client, stop);
    const TableInfo ours = loadTableColumns(source.client, source.database, table);
    const TableInfo theirs = loadTableColumns(target.client, target.database, table);
    if (theirs.columns.empty())
        return {.table = table, .skipped = "Not in " + target.database};
    const QStringList key = PrimaryKey::load(source.client, source.database, table).columns;
    if (key.isEmpty())
        return {.table = table, .skipped = "No primary key, so rows can't be matched"};
    if (!sameColumns(key, PrimaryKey::load(target.client, target.database, table).columns))
        return {.table = table, .skipped = "Primary key columns differ in " + target.database};

    Fingerprints::Request request{.table = table, .rowLimit = rowLimit};
    for (const QString &name : key) {
        const ColumnInfo *column = ours.column(name);
        request.key.push_back(column ? *column : ColumnInfo{name});
    }
    for (const ColumnInfo &column : ours.columns) {
        const ColumnInfo *counterpart = theirs.column(column.name);
        if (counterpart && !column.isGenerated() && !key.contains(column.name))
            request.compared.push_back({column.name, column.type, column.nullable || counterpart->nullable});
    }

    TableDataDiff result{.table = table, .keyColumns = key};
    try {
        compareRows(source, target, request, stop, progress, result);
    } catch (const TovraError &error) {
        if (error.kind() != TovraError::Kind::preflight)
            throw;
        result.skipped = "Too large to compare (" + error.message() + ')';
    }
    return result;
}

} // namespace DataCompare

} // namespace tovra
