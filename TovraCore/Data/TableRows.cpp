#include "TovraCore/Data/TableRows.h"

#include <QSet>

namespace tovra {

TableRows TableRows::over(QueryResult result, const TableInfo &table)
{
    TableRows rows{std::move(result), table.schema, table.name};
    rows.key = RowKey::detect(rows.result.columns, table);

    QSet<QString> unwritable{QString()};
    for (const ColumnInfo &column : table.columns) {
        if (column.isGenerated())
            unwritable << column.name;
    }
    for (qsizetype index = 0; index < rows.result.columnCount(); ++index) {
        const QString &name = rows.result.columns[index].orgName;
        if (unwritable.contains(name))
            rows.readOnlyColumns.insert(index);
        unwritable << name;
    }
    return rows;
}

std::optional<std::pair<QString, QString>> TableRows::source(const QueryResult &result)
{
    std::set<std::array<QString, 3>> origins;
    for (const QueryResult::Column &column : result.columns) {
        if (!column.table.isEmpty() || !column.tableAlias.isEmpty())
            origins.insert({column.schema, column.table, column.tableAlias});
    }
    if (origins.size() != 1)
        return std::nullopt;
    const auto &[schema, table, alias] = *origins.begin();
    return schema.isEmpty() || table.isEmpty() ? std::nullopt : std::optional(std::pair(schema, table));
}

} // namespace tovra
