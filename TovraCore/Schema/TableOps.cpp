#include "TovraCore/Schema/TableOps.h"

#include "TovraCore/SQL/Quoting.h"

namespace tovra::TableOps {

QString truncate(const QString &schema, const QString &table)
{
    return "TRUNCATE TABLE " + SQL::qualified(schema, table);
}

QString drop(const QString &schema, const QString &table, bool isView)
{
    return (isView ? "DROP VIEW " : "DROP TABLE ") + SQL::qualified(schema, table);
}

QString rename(const QString &schema, const QString &table, const QString &newName)
{
    return "RENAME TABLE " + SQL::qualified(schema, table) + " TO " + SQL::qualified(schema, newName);
}

QString duplicateStructure(const QString &schema, const QString &table, const QString &newName)
{
    return "CREATE TABLE " + SQL::qualified(schema, newName) + " LIKE " + SQL::qualified(schema, table);
}

QString copyData(const TableInfo &table, const QString &newName)
{
    QStringList names;
    for (const ColumnInfo &column : table.columns) {
        if (!column.isGenerated())
            names << column.name;
    }
    const QString list = SQL::identList(names);
    return "INSERT INTO " + SQL::qualified(table.schema, newName) + " (" + list + ") SELECT " + list + " FROM "
           + SQL::qualified(table.schema, table.name);
}

QString maintenance(const QString &operation, const QString &schema, const QString &table)
{
    return operation + " TABLE " + SQL::qualified(schema, table);
}

QString showCreate(const QString &schema, const QString &table)
{
    return "SHOW CREATE TABLE " + SQL::qualified(schema, table);
}

} // namespace tovra::TableOps
