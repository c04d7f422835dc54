#include "TovraCore/Schema/TableColumns.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

namespace {

QHash<QString, TypeFamily> familiesByName()
{
    using enum TypeFamily;
    const std::pair<TypeFamily, QString> families[] = {
        {exactNumber, "tinyint smallint mediumint int integer bigint decimal numeric year"},
        {singleFloat, "float"},
        {doubleFloat, "double real"},
        {temporal, "date datetime timestamp time"},
        {string, "char varchar"},
        {text, "tinytext text mediumtext longtext"},
        {choice, "enum set"},
        {json, "json"},
        {binary, "binary varbinary"},
        {blob, "tinyblob blob mediumblob longblob vector"},
        {bit, "bit"},
        {geometry, "geometry point linestring polygon multipoint multilinestring multipolygon geometrycollection "
                   "geomcollection"},
    };
    QHash<QString, TypeFamily> byName;
    for (const auto &[family, names] : families) {
        for (const QString &name : names.split(' '))
            byName.insert(name, family);
    }
    return byName;
}

QString whereTable(const QString &schema, const QString &table)
{
    return " WHERE TABLE_SCHEMA = " + (schema.isEmpty() ? "DATABASE()" : SQL::literal(schema))
           + " AND TABLE_NAME = " + SQL::literal(table);
}

} // namespace

TypeFamily typeFamily(const QString &columnType)
{
    static const QHash<QString, TypeFamily> families = familiesByName();
    const QString type = columnType.trimmed();
    const auto wordEnd = std::ranges::find_if_not(type, [](QChar character) { return character.isLetterOrNumber(); });
    return families.value(type.left(wordEnd - type.begin()).toLower(), TypeFamily::other);
}

TableInfo loadTableColumns(MySQLClient &client, const QString &schema, const QString &table)
{
    TableInfo info{.schema = schema, .name = table};
    for (const TextRow &row : client.strings("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, EXTRA "
                                             "FROM information_schema.COLUMNS"
                                             + whereTable(schema, table) + " ORDER BY ORDINAL_POSITION")) {
        info.columns.push_back({.name = field(row, 0),
                                .type = field(row, 1),
                                .nullable = row[2] == "YES",
                                .key = field(row, 3),
                                .extra = field(row, 4)});
    }
    return info;
}

PrimaryKey PrimaryKey::load(MySQLClient &client, const QString &schema, const QString &table)
{
    // KEY_COLUMN_USAGE would list the hidden row_end column of a system-versioned table.
    PrimaryKey key;
    for (const TextRow &row :
         client.strings("SELECT COLUMN_NAME, SUB_PART, COLLATION FROM information_schema.STATISTICS"
                        + whereTable(schema, table) + " AND INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX")) {
        key.columns << field(row, 0);
        key.isOrdered = key.isOrdered && !row[1] && row[2] == "A";
    }
    return key;
}

} // namespace tovra
