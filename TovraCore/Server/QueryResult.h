#pragma once

#include "TovraCore/SQL/Cell.h"

#include <QStringList>

#include <memory>
#include <span>
#include <vector>

namespace tovra {

/// One row's values. They belong to whoever gave the row out.
using RowView = std::span<const CellView>;
/// One row as UTF-8 text, for answers that hold names and numbers rather than a user's data.
using TextRow = std::vector<std::optional<QString>>;

/// The value at that position; empty for NULL or beyond the end.
QString field(const TextRow &row, size_t index);

/// The outcome of one statement. Copies share the rows, so a result is cheap to pass between threads.
class QueryResult
{
public:
    struct Column
    {
        QString name;    ///< the alias, if it has one
        QString schema;  ///< this and the next two are empty for a computed column
        QString table;   ///< never an alias
        QString orgName; ///< never an alias
        bool isPrimaryKey = false;
        ValueType type = ValueType::text;
        QString tableAlias; ///< tells the two sides of a self-join apart
        /// A FLOAT that was read in full, which a plain SELECT doesn't do: it rounds to six digits.
        bool isExactFloat = false;

        bool operator==(const Column &) const = default;
    };

    QString sql;
    std::vector<Column> columns;        ///< present even when there are no rows
    std::optional<qint64> affectedRows; ///< for a statement without a result set
    double elapsed = 0;                 ///< seconds
    bool truncated = false;             ///< rows beyond the limit were dropped

    /// A result of text columns.
    static QueryResult fromText(const QStringList &columnNames, const std::vector<TextRow> &rows);

    bool isResultSet() const { return !columns.empty(); }
    qsizetype rowCount() const;
    qsizetype columnCount() const { return qsizetype(columns.size()); }
    QStringList columnNames() const;
    /// The first column of that name, ignoring case.
    std::optional<qsizetype> columnIndex(const QString &name) const;

    /// Valid while this result or a copy of it lives unchanged.
    CellView bytes(qsizetype row, qsizetype column) const;
    Cell cell(qsizetype row, qsizetype column) const;
    /// The bytes read as UTF-8; nothing for NULL.
    std::optional<QString> text(qsizetype row, qsizetype column) const;
    /// See `tovra::displayText`; nothing for NULL.
    std::optional<QString> displayText(qsizetype row, qsizetype column) const;
    std::vector<TextRow> textRows() const;

    /// Copies in one value per column.
    void appendRow(RowView row);

private:
    struct Rows;
    std::shared_ptr<Rows> m_rows;
};

} // namespace tovra
