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
    /// The columns of `SELECT *`, which is also what it sends when that loses nothing.
    static ExactSelect star(const TableInfo &table);

    /// "SELECT … FROM table" followed by `clauses`.
    QString sql(const QString &clauses) const;
    /// Runs that statement, as `MySQLClient::stream` does. Every column it reports names the table as its origin.
    /// Blocks.
    bool stream(MySQLClient &client, const QString &clauses, const MySQLClient::ColumnSink &onColumns,
                const MySQLClient::RowSink &onRow, qsizetype rowLimit = std::numeric_limits<qsizetype>::max()) const;

    /// The column as an expression that yields all its digits.
    static QString expression(const ColumnInfo &column);

private:
    QString m_schema;
    QString m_table;
    std::vector<ColumnInfo> m_columns; ///< empty for "*"
};

} // namespace tovra
