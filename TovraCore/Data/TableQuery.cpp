#include "TovraCore/Data/TableQuery.h"

#include "TovraCore/Data/ExactSelect.h"
#include "TovraCore/Data/RowStatements.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"

#include <QElapsedTimer>

namespace tovra {

namespace {

QString likeEscaped(QString text)
{
    return text.replace('\\', "\\\\").replace('%', "\\%").replace('_', "\\_");
}

} // namespace

TableQuery::Filter TableQuery::Filter::matching(const QueryResult::Column &column, CellView value, bool exclude)
{
    if (!value)
        return {column.name, exclude ? FilterOp::isNotNull : FilterOp::isNull};
    if (!column.isExactFloat && column.type != ValueType::bit && displaysExactly(*value, column.type))
        return {column.name, exclude ? FilterOp::notEquals : FilterOp::equals, displayText(*value, column.type)};
    QByteArray condition = SQL::ident(column.name).toUtf8() + (exclude ? " <> " : " = ");
    appendComparand(condition, column, value);
    return {column.name, FilterOp::raw, QString::fromUtf8(condition)};
}

QString TableQuery::Filter::condition(bool backslashEscapes) const
{
    const QString name = SQL::ident(column);
    const QString escape = backslashEscapes ? QString() : " ESCAPE " + SQL::literal(QString("\\"));
    switch (op) {
    case FilterOp::equals:
        return name + " = " + SQL::literal(value);
    case FilterOp::notEquals:
        return name + " <> " + SQL::literal(value);
    case FilterOp::contains:
        return name + " LIKE " + SQL::literal(QString('%' + likeEscaped(value) + '%')) + escape;
    case FilterOp::startsWith:
        return name + " LIKE " + SQL::literal(QString(likeEscaped(value) + '%')) + escape;
    case FilterOp::greater:
        return name + " > " + SQL::literal(value);
    case FilterOp::less:
        return name + " < " + SQL::literal(value);
    case FilterOp::isNull:
        return name + " IS NULL";
    case FilterOp::isNotNull:
        return name + " IS NOT NULL";
    case FilterOp::raw:
        return value.trimmed().isEmpty() ? QString() : '(' + value + ')';
    }
    Q_UNREACHABLE();
}

QString TableQuery::whereSQL(bool backslashEscapes) const
{
    QStringList conditions;
    for (const Filter &filter : filters)
        conditions << filter.condition(backslashEscapes);
    conditions.removeAll(QString());
    return conditions.isEmpty() ? QString() : " WHERE " + conditions.join(" AND ");
}

QString TableQuery::clauses(bool backslashEscapes) const
{
    const QString order = orderBy ? " ORDER BY " + SQL::ident(*orderBy) + (ascending ? " ASC" : " DESC") : QString();
    return whereSQL(backslashEscapes) + order + QString(" LIMIT %1 OFFSET %2").arg(pageSize).arg(pageSize * page);
}

QString TableQuery::sql() const
{
    return "SELECT * FROM " + SQL::qualified(schema, table) + clauses();
}

QString TableQuery::countSQL(bool backslashEscapes) const
{
    return "SELECT COUNT(*) FROM " + SQL::qualified(schema, table) + whereSQL(backslashEscapes);
}

TableRows TableQuery::load(MySQLClient &client, std::optional<qsizetype> longest) const
{
    const TableInfo info = loadTableColumns(client, schema, table);
    const ExactSelect select = ExactSelect::star(info, longest);
    const QString rest = clauses(client.backslashEscapes());
    QueryResult result;
    result.sql = select.sql(rest);
    QElapsedTimer timer;
    timer.start();
    // A raw filter can comment the LIMIT out.
    result.truncated = select.stream(
        client, rest, [&](const auto &columns) { result.columns = columns; },
        [&](RowView row) { result.appendRow(row); }, pageSize);
    result.elapsed = double(timer.nsecsElapsed()) / 1e9;
    return TableRows::over(std::move(result), info);
}

qint64 TableQuery::count(MySQLClient &client) const
{
    return client.scalar(countSQL(client.backslashEscapes())).value_or(QString()).toLongLong();
}

} // namespace tovra
