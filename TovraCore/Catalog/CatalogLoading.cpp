#include "TovraCore/Catalog/CatalogLoading.h"

#include "TovraCore/Catalog/ColumnDefault.h"
#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

namespace {

constexpr qsizetype columnRowLimit = 500'000;

/// One row of an answer, read as text.
struct Row
{
    const QueryResult &result;
    qsizetype index;

    QString operator[](qsizetype column) const { return result.text(index, column).value_or(QString()); }

    std::optional<qint64> integer(qsizetype column) const
    {
        bool isInteger = false;
        const qint64 value = (*this)[column].toLongLong(&isInteger);
        return isInteger ? std::optional(value) : std::nullopt;
    }
};

ColumnInfo columnOf(const Row &row, const ServerFlavor &flavor)
{
    ColumnInfo column{.name = row[1],
                      .type = row[2],
                      .nullable = row[3] == u"YES",
                      .key = row[4],
                      .extra = row[6],
                      .comment = row[7]};
    const auto [kind, text] = ColumnDefault::decode({row.result.text(row.index, 5), column.type, column.extra}, flavor);
    if (kind == ColumnDefault::Kind::value || kind == ColumnDefault::Kind::expression)
        column.defaultValue = text;
    return column;
}

void addKeyColumn(TableInfo &table, const Row &row)
{
    auto key = std::ranges::lower_bound(table.foreignKeys, row[1], {}, &ForeignKey::name);
    if (key == table.foreignKeys.end() || key->name != row[1])
        key = table.foreignKeys.insert(key, {.name = row[1], .refSchema = row[3], .refTable = row[4]});
    key->columns << row[2];
    key->refColumns << row[5];
}

} // namespace

CatalogLoading::Queries CatalogLoading::queries(const QString &schema)
{
    const QString where = "WHERE TABLE_SCHEMA = " + SQL::literal(schema);
    return {
        "SELECT TABLE_NAME, TABLE_TYPE, TABLE_ROWS, DATA_LENGTH FROM information_schema.TABLES\n" + where
            + " ORDER BY TABLE_NAME",
        "SELECT TABLE_NAME, COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, COLUMN_KEY, COLUMN_DEFAULT, EXTRA, COLUMN_COMMENT\n"
        "FROM information_schema.COLUMNS "
            + where + " ORDER BY TABLE_NAME, ORDINAL_POSITION",
        "SELECT TABLE_NAME, CONSTRAINT_NAME, COLUMN_NAME, REFERENCED_TABLE_SCHEMA, REFERENCED_TABLE_NAME, "
        "REFERENCED_COLUMN_NAME\nFROM information_schema.KEY_COLUMN_USAGE\n"
            + where + " AND REFERENCED_TABLE_NAME IS NOT NULL\nORDER BY TABLE_NAME, CONSTRAINT_NAME, ORDINAL_POSITION",
    };
}

SchemaCatalog SchemaCatalog::load(MySQLClient &client, const QString &schema)
{
    SchemaCatalog catalog;
    const QueryResult names = client.query("SELECT SCHEMA_NAME FROM information_schema.SCHEMATA ORDER BY SCHEMA_NAME");
    for (Row row{names, 0}; row.index < names.rowCount(); ++row.index)
        catalog.schemas << row[0];
    catalog.currentSchema = schema;
    if (!schema.isEmpty())
        catalog.loadTables(client, schema);
    return catalog;
}

void SchemaCatalog::loadTables(MySQLClient &client, const QString &schema)
{
    const CatalogLoading::Queries queries = CatalogLoading::queries(schema);
    const QueryResult tableRows = client.query(queries.tables);
    const QueryResult columnRows = client.query(queries.columns, columnRowLimit);
    const QueryResult keyRows = client.query(queries.keys);

    std::vector<TableInfo> tables(tableRows.rowCount());
    QHash<QString, TableInfo *> byName;
    for (Row row{tableRows, 0}; row.index < tableRows.rowCount(); ++row.index) {
        tables[row.index] = {schema, row[0], row[1] == u"VIEW", row.integer(2), row.integer(3)};
        tables[row.index].isSequence = row[1] == u"SEQUENCE";
        byName.insert(row[0], &tables[row.index]);
    }
    for (Row row{columnRows, 0}; row.index < columnRows.rowCount(); ++row.index) {
        if (TableInfo *table = byName.value(row[0]))
            table->columns.push_back(columnOf(row, client.flavor()));
    }
    for (Row row{keyRows, 0}; row.index < keyRows.rowCount(); ++row.index) {
        if (TableInfo *table = byName.value(row[0]))
            addKeyColumn(*table, row);
    }
    setTables(schema, std::move(tables));
}

} // namespace tovra
