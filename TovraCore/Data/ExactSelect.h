#pragma once

#include "TovraCore/Catalog/TableInfo.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

/// Selects columns of one table without loss. The server rounds a FLOAT to six digits unless it is read as a DOUBLE;
/// here it arrives as the shortest text that stores the same number again.
class ExactSelect
{
public:
    ExactSelect(QString schema, QString table, std::vector<ColumnInfo> columns);
    /// The columns of `SELECT *`, which is also what it sends when that loses nothing. With `longest`, a value of a
    /// text, JSON or BLOB column comes as its first `longest` characters (bytes for a BLOB), for a view that shows no
    /// more of it and never writes it back.
    static ExactSelect star(const TableInfo &table, std::optional<qsizetype> longest = std::nullopt);

    /// "SELECT … FROM table" followed by `clauses`.
    QString sql(const QString &clauses) const;
    /// Runs that statement, as `MySQLClient::stream` does. Every column it reports names the table as its origin.
    /// Blocks.
    bool stream(MySQLClient &client, const QString &clauses, const MySQLClient::ColumnSink &onColumns,
                const MySQLClient::RowSink &onRow, qsizetype rowLimit = std::numeric_limits<qsizetype>::max()) const;

    /// The column as an expression that yields all its digits.
    static QString expression(const ColumnInfo &column);

private:
    QString select(const ColumnInfo &column) const;

    QString m_schema;
    QString m_table;
    std::vector<ColumnInfo> m_columns; ///< empty for "*"
    std::optional<qsizetype> m_longest;
};

} // namespace tovra
