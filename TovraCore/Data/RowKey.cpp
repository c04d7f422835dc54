#include "TovraCore/Data/RowKey.h"

#include "TovraCore/Schema/TableColumns.h"

namespace tovra {

namespace {

bool isComparable(const QString &type)
{
    using enum TypeFamily;
    const TypeFamily family = typeFamily(type);
    return family != binary && family != blob && family != geometry && family != json && family != singleFloat
           && family != doubleFloat;
}

/// The table's name for each column; empty for a computed one, and for a FLOAT that arrived rounded.
QStringList usableNames(const std::vector<QueryResult::Column> &columns, const QHash<QString, QString> &types)
{
    QStringList names;
    for (const QueryResult::Column &column : columns) {
        const bool isRounded =
            typeFamily(types.value(column.orgName)) == TypeFamily::singleFloat && !column.isExactFloat;
        names << (isRounded ? QString() : column.orgName);
    }
    return names;
}

QStringList unselectedNames(const std::vector<QueryResult::Column> &columns, const TableInfo &table)
{
    QStringList names;
    for (const ColumnInfo &column : table.columns) {
        if (!column.isInvisible() && std::ranges::count(columns, column.name, &QueryResult::Column::orgName) == 0)
            names << column.name;
    }
    return names;
}

} // namespace

RowKey RowKey::detect(const QStringList &columns, const QStringList &primary, const QStringList &uniqueNotNull,
                      const QHash<QString, QString> &types)
{
    RowKey key{Kind::primary};
    for (const QString &name : primary)
        key.columns.push_back(columns.indexOf(name));
    if (!primary.isEmpty() && std::ranges::count(key.columns, -1) == 0)
        return key;

    for (const QString &name : uniqueNotNull) {
        if (columns.contains(name))
            return {Kind::unique, {columns.indexOf(name)}};
    }

    key = {Kind::allColumns};
    for (qsizetype index = 0; index < columns.size(); ++index) {
        if (!columns[index].isEmpty() && isComparable(types.value(columns[index])))
            key.columns.push_back(index);
    }
    return key.columns.empty() ? none("Read-only: no way to identify rows") : key;
}

RowKey RowKey::detect(const std::vector<QueryResult::Column> &columns, const TableInfo &table)
{
    const QStringList primary = table.primaryKey();
    QStringList uniqueNotNull;
    QHash<QString, QString> types;
    for (const ColumnInfo &column : table.columns) {
        types.insert(column.name, column.type);
        if (column.key == "UNI" && !column.nullable)
            uniqueNotNull << column.name;
    }
    const RowKey key = detect(usableNames(columns, types), primary, uniqueNotNull, types);
    const QStringList unselected = unselectedNames(columns, table);
    if (key.isUnique() || unselected.isEmpty())
        return key;
    return none("Read-only: include " + (primary.isEmpty() ? unselected : primary).join(", ")
                + " in the SELECT to edit");
}

std::optional<QString> RowKey::note() const
{
    switch (kind) {
    case Kind::primary:
        return std::nullopt;
    case Kind::unique:
        return "Rows matched by a unique column";
    case Kind::allColumns:
        return "No primary key — rows matched on all values (first match only)";
    case Kind::none:
        return reason;
    }
    Q_UNREACHABLE();
}

} // namespace tovra
