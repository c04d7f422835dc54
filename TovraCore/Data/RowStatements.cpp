#include "TovraCore/Data/RowStatements.h"

#include "TovraCore/SQL/FloatText.h"
#include "TovraCore/SQL/Quoting.h"

namespace tovra {

namespace {

/// Even with every byte escaped, a row below this stays within the 16 MB that servers accept by default.
constexpr qsizetype largeRow = 6'000'000;
constexpr qsizetype largeValue = 4'000;
constexpr qsizetype pieceSize = 2'000'000;

} // namespace

void appendComparand(QByteArray &sql, const QueryResult::Column &column, CellView value)
{
    if (value && column.isExactFloat)
        SQL::appendLiteral(sql, FloatText::widened(*value), column.type);
    else
        SQL::appendLiteral(sql, value, column.type);
}

QByteArray matchSQL(const QString &name, ValueType type, const QByteArray &comparand, bool inUniqueKey)
{
    const QByteArray quoted = SQL::ident(name).toUtf8();
    if (comparand == "NULL")
        return quoted + " IS NULL";
    if (type == ValueType::text && !inUniqueKey)
        return "CONVERT(" + quoted + " USING utf8mb4) = CAST(" + comparand + " AS BINARY)";
    return quoted + " = " + comparand;
}

RowStatements::RowStatements(Target target, Sink sink) : m_target(std::move(target)), m_sink(std::move(sink))
{
    QStringList names;
    for (qsizetype column = 0; column < std::ssize(m_target.columns); ++column) {
        if (m_target.unwritten.contains(column))
            continue;
        names << m_target.columns[column].name;
        m_written.push_back(column);
        if (std::ranges::count(m_target.key.columns, column) == 0)
            m_assigned.push_back(column);
    }
    if (m_assigned.empty())
        m_assigned = m_written;
    m_insertHead = ("INSERT INTO " + m_target.table + " (" + SQL::identList(names) + ") VALUES ").toUtf8();
    if (m_target.rowPerLine)
        m_insertHead += "\n  ";
}

void RowStatements::insert(RowView row)
{
    stageLargeValues(row);
    m_tuple.resize(0);
    m_tuple += '(';
    for (const qsizetype column : m_written) {
        if (column != m_written.front())
            m_tuple.append(", ", 2);
        appendValue(m_tuple, row, column);
    }
    m_tuple += ')';

    const QByteArrayView separator = m_target.rowPerLine ? ",\n  " : ", ";
    if (m_insert.size() + separator.size() + m_tuple.size() > byteBudget)
        flush();
    m_insert.append(m_insertRows == 0 ? m_insertHead : separator).append(m_tuple);
    if (++m_insertRows >= m_target.rowsPerInsert || !m_staged.empty())
        flush();
}

void RowStatements::flush()
{
    if (const qsizetype rows = std::exchange(m_insertRows, 0); rows > 0) {
        m_rowsSent += rows;
        m_sink(std::exchange(m_insert, {}));
    }
}

void RowStatements::update(RowView row)
{
    flush();
    if (m_assigned.empty())
        return;
    stageLargeValues(row);
    QByteArray sql = "UPDATE " + m_target.table.toUtf8();
    for (const qsizetype column : m_assigned) {
        sql += column == m_assigned.front() ? " SET " : ", ";
        sql += SQL::ident(m_target.columns[column].name).toUtf8() + " = ";
        appendValue(sql, row, column);
    }
    m_sink(sql + rowClause(row));
}

void RowStatements::remove(RowView row)
{
    flush();
    std::vector<CellView> keyValues(row.size());
    for (const qsizetype column : m_target.key.columns)
        keyValues[column] = row[column];
    stageLargeValues(keyValues);
    m_sink("DELETE FROM " + m_target.table.toUtf8() + rowClause(row));
}

void RowStatements::stageLargeValues(RowView row)
{
    m_staged.clear();
    qsizetype size = 0;
    for (const CellView &value : row)
        size += value ? value->size() : 0;
    if (size < largeRow)
        return;
    flush();
    for (qsizetype column = 0; column < std::ssize(row); ++column) {
        if (row[column] && row[column]->size() > largeValue)
            m_staged[column] = stage(column, *row[column]);
    }
}

QByteArray RowStatements::stage(qsizetype column, QByteArrayView bytes)
{
    // Past this limit CONCAT gives NULL with a mere warning. An invalid mode is the one way to make plain SQL fail.
    m_sink("SET sql_mode = IF(@@max_allowed_packet < " + QByteArray::number(bytes.size())
           + ", 'a value is larger than max_allowed_packet', @@sql_mode)");
    QByteArrayList variables;
    for (qsizetype start = 0; start < bytes.size(); start += pieceSize) {
        variables << "@tovra_" + QByteArray::number(column) + '_' + QByteArray::number(variables.size());
        QByteArray sql = "SET " + variables.last() + " = ";
        SQL::appendLiteral(sql, bytes.sliced(start, std::min(pieceSize, bytes.size() - start)), ValueType::binary);
        m_sink(std::move(sql));
    }
    const QByteArray whole = "CONCAT(" + variables.join(", ") + ')';
    return m_target.columns[column].type == ValueType::text ? "CONVERT(" + whole + " USING utf8mb4)" : whole;
}

void RowStatements::appendValue(QByteArray &sql, RowView row, qsizetype column) const
{
    if (const auto staged = m_staged.find(column); staged != m_staged.end())
        sql += staged->second;
    else
        SQL::appendLiteral(sql, row[column], m_target.columns[column].type);
}

QByteArray RowStatements::rowClause(RowView row) const
{
    QByteArrayList conditions;
    for (const qsizetype index : m_target.key.columns) {
        const QueryResult::Column &column = m_target.columns.at(index);
        QByteArray comparand;
        if (m_staged.contains(index))
            comparand = m_staged.at(index);
        else
            appendComparand(comparand, column, row[index]);
        conditions << matchSQL(column.name, column.type, comparand, m_target.key.isUnique());
    }
    return " WHERE " + conditions.join(" AND ") + " LIMIT 1";
}

} // namespace tovra
