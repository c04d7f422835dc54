#include "TovraCore/Data/ExactSelect.h"

#include "TovraCore/SQL/FloatText.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"

namespace tovra {

namespace {

bool isFloat(const ColumnInfo &column)
{
    return typeFamily(column.type) == TypeFamily::singleFloat;
}

bool canBeLong(const ColumnInfo &column)
{
    const TypeFamily family = typeFamily(column.type);
    return family == TypeFamily::text || family == TypeFamily::json || family == TypeFamily::blob;
}

} // namespace

ExactSelect::ExactSelect(QString schema, QString table, std::vector<ColumnInfo> columns)
    : m_schema(std::move(schema)), m_table(std::move(table)), m_columns(std::move(columns))
{}

ExactSelect ExactSelect::star(const TableInfo &table, std::optional<qsizetype> longest)
{
    std::vector<ColumnInfo> columns = table.columns;
    std::erase_if(columns, std::mem_fn(&ColumnInfo::isInvisible));
    if (std::ranges::none_of(columns, isFloat) && !(longest && std::ranges::any_of(columns, canBeLong)))
        columns.clear();
    ExactSelect select(table.schema, table.name, columns);
    select.m_longest = longest;
    return select;
}

QString ExactSelect::sql(const QString &clauses) const
{
    QStringList list;
    for (const ColumnInfo &column : m_columns)
        list << select(column);
    return "SELECT " + (list.isEmpty() ? "*" : list.join(", ")) + " FROM " + SQL::qualified(m_schema, m_table)
           + clauses;
}

bool ExactSelect::stream(MySQLClient &client, const QString &clauses, const MySQLClient::ColumnSink &onColumns,
                         const MySQLClient::RowSink &onRow, qsizetype rowLimit) const
{
    std::map<size_t, QByteArray> floats;
    const auto describe = [&](std::vector<QueryResult::Column> columns) {
        for (size_t index = 0; index < columns.size(); ++index) {
            QueryResult::Column &column = columns[index];
            // An expression tells the server nothing of its column.
            if (index < m_columns.size() && select(m_columns[index]) != SQL::ident(m_columns[index].name)) {
                column.name = m_columns[index].name;
                column.isPrimaryKey = m_columns[index].isPrimaryKey();
            }
            if (index < m_columns.size() && isFloat(m_columns[index])) {
                column.isExactFloat = true;
                floats[index] = {};
            }
            column.orgName = column.name;
            column.schema = m_schema;
            column.table = column.tableAlias = m_table;
        }
        onColumns(columns);
    };

    std::vector<CellView> shortened;
    const auto give = [&](RowView row) {
        if (floats.empty())
            return onRow(row);
        shortened.assign(row.begin(), row.end());
        for (auto &[index, text] : floats) {
            if (row[index])
                shortened[index] = text = FloatText::shortest(*row[index]);
        }
        onRow(shortened);
    };
    return client.stream(sql(clauses), describe, give, rowLimit);
}

QString ExactSelect::select(const ColumnInfo &column) const
{
    if (!m_longest || !canBeLong(column))
        return expression(column);
    const QString name = SQL::ident(column.name);
    return "LEFT(" + name + ", " + QString::number(*m_longest) + ") AS " + name;
}

QString ExactSelect::expression(const ColumnInfo &column)
{
    return SQL::ident(column.name) + (isFloat(column) ? "+0e0" : "");
}

} // namespace tovra
