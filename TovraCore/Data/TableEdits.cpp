#include "TovraCore/Data/TableEdits.h"

#include "TovraCore/Data/RowStatements.h"
#include "TovraCore/SQL/Quoting.h"

#include <QRegularExpression>

namespace tovra {

namespace {

QString valueSQL(const Cell &cell, const QueryResult::Column &column)
{
    // In quotes, a number typed into a BIT column would store its digits' character codes.
    static const QRegularExpression number(R"(\A(\d+|0x[[:xdigit:]]+|0b[01]+|b'[01]+')\z)");
    if (column.type == ValueType::bit && cell.type == ValueType::text && cell.bytes) {
        if (const QString typed = QString::fromUtf8(*cell.bytes).trimmed(); typed.contains(number))
            return typed;
    }
    return SQL::literal(cell);
}

QString rowClause(const TableEdits &edits, const QueryResult &original, qsizetype row)
{
    QByteArrayList conditions;
    for (const qsizetype index : edits.key.columns) {
        const QueryResult::Column &column = original.columns.at(index);
        const CellView value = original.bytes(row, index);
        QByteArray comparand;
        appendComparand(comparand, column, value);
        conditions << matchSQL(edits.columns.at(index), column.type, comparand, edits.key.isUnique());
    }
    return QString::fromUtf8(" WHERE " + conditions.join(" AND ") + " LIMIT 1");
}

} // namespace

TableEdits TableEdits::over(const TableRows &rows)
{
    TableEdits edits{
        .schema = rows.schema, .table = rows.table, .key = rows.key, .readOnlyColumns = rows.readOnlyColumns};
    for (const QueryResult::Column &column : rows.result.columns)
        edits.columns << column.orgName;
    return edits;
}

bool TableEdits::isEditable(qsizetype column) const
{
    return isEditable() && column >= 0 && column < columns.size() && !readOnlyColumns.contains(column);
}

qsizetype TableEdits::changeCount() const
{
    std::set<qsizetype> changedRows;
    for (const auto &[cell, value] : changedCells)
        changedRows.insert(cell.row);
    return qsizetype(changedRows.size() + deletedRows.size() + insertedRows.size());
}

void TableEdits::set(qsizetype row, qsizetype column, Cell value, CellView original)
{
    if (value.view() == original)
        changedCells.erase({row, column});
    else if (isEditable(column))
        changedCells[{row, column}] = std::move(value);
}

std::optional<Cell> TableEdits::pendingValue(qsizetype row, qsizetype column) const
{
    const auto change = changedCells.find({row, column});
    return change == changedCells.end() ? std::nullopt : std::optional(change->second);
}

void TableEdits::toggleDelete(qsizetype row)
{
    if (deletedRows.erase(row) == 0)
        deletedRows.insert(row);
}

void TableEdits::addRow()
{
    insertedRows.emplace_back(columns.size());
}

void TableEdits::setInserted(qsizetype index, qsizetype column, Cell value)
{
    if (index >= 0 && index < std::ssize(insertedRows) && isEditable(column))
        insertedRows[index][column] = std::move(value);
}

void TableEdits::removeInserted(qsizetype index)
{
    if (index >= 0 && index < std::ssize(insertedRows))
        insertedRows.erase(insertedRows.begin() + index);
}

void TableEdits::discard()
{
    changedCells.clear();
    deletedRows.clear();
    insertedRows.clear();
}

QStringList TableEdits::statements(const QueryResult &original) const
{
    return written(original).first;
}

QStringList TableEdits::statementRows(const QueryResult &original) const
{
    return written(original).second;
}

std::pair<QStringList, QStringList> TableEdits::written(const QueryResult &original) const
{
    if (!isEditable())
        return {};
    const QString target = SQL::qualified(schema, table);
    const auto isLoaded = [&](qsizetype row) { return row >= 0 && row < original.rowCount(); };
    QStringList statements, rows;
    const auto rowName = [](qsizetype row) { return "Row " + QString::number(row + 1); };

    std::map<qsizetype, QStringList> assignments;
    for (const auto &[cell, value] : changedCells) {
        if (isLoaded(cell.row) && !deletedRows.contains(cell.row) && isEditable(cell.column)) {
            assignments[cell.row] << SQL::ident(columns[cell.column]) + " = "
                                         + valueSQL(value, original.columns.at(cell.column));
        }
    }
    for (const auto &[row, list] : assignments) {
        statements << "UPDATE " + target + " SET " + list.join(", ") + rowClause(*this, original, row);
        rows << rowName(row);
    }

    for (const qsizetype row : deletedRows | std::views::filter(isLoaded)) {
        statements << "DELETE FROM " + target + rowClause(*this, original, row);
        rows << rowName(row);
    }

    for (qsizetype inserted = 0; inserted < std::ssize(insertedRows); ++inserted) {
        const std::vector<Cell> &row = insertedRows[size_t(inserted)];
        rows << "New row " + QString::number(inserted + 1);
        QStringList names, values;
        for (qsizetype column = 0; column < std::ssize(row); ++column) {
            if (row[column].bytes && isEditable(column)) {
                names << columns[column];
                values << valueSQL(row[column], original.columns.at(column));
            }
        }
        statements << "INSERT INTO " + target + " (" + SQL::identList(names) + ") VALUES (" + values.join(", ") + ')';
    }
    return {statements, rows};
}

} // namespace tovra
