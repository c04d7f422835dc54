#pragma once

#include "TovraCore/Data/TableQuery.h"
#include "TovraCore/Export/ExportFormat.h"
#include "TovraCore/Platform/Files.h"

#include <stop_token>

namespace tovra {

/// What an export wrote, and what it couldn't.
struct ExportSummary
{
    qint64 rows = 0;
    bool reachedRowLimit = false; ///< the table or the result has more rows than were read
    qint64 rowsLeftOut = 0;       ///< past the end of an Excel sheet
    qint64 cellsCut = 0;          ///< longer than an Excel cell
    qint64 cellsStripped = 0;     ///< holding characters that an Excel file can't, which were left out

    /// Sentences about what is missing; empty when nothing is.
    QString warning() const;
};

/// A value as exports and copies write it: as it is displayed, but whole and with text unchanged.
QString wholeText(QByteArrayView bytes, ValueType type);

/// Writes rows in one of the export formats.
///
/// The long calls block, report the rows written now and then, and throw TovraError::cancelled after a stop request.
/// A file appears complete or not at all.
struct Exporter
{
    using Progress = std::function<void(qint64 rows)>;

    /// The most rows read from a table.
    static constexpr qint64 maxRows = 2'000'000;

    bool includeHeader = true;
    QString schema;
    QString table; ///< empty when the rows aren't one table's; the SQL formats then write `table_name`
    RowKey key;    ///< for UPDATE and DELETE; without columns, rows are matched on all values
    std::set<qsizetype> readOnlyColumns; ///< left out of INSERT and UPDATE
    qsizetype insertBatch = 1;
    qint64 rowLimit = maxRows;

    /// With the table, the key and the read-only columns of these rows.
    static Exporter of(const TableRows &rows);

    /// For the clipboard and for previews. Excel gives the CSV text.
    QString render(ExportFormat format, const QueryResult &rows) const;
    ExportSummary write(ExportFormat format, const QueryResult &rows, const Files::Sink &sink,
                        std::stop_token stop = {}, const Progress &progress = {}) const;
    ExportSummary save(ExportFormat format, const QueryResult &rows, const QString &path, std::stop_token stop = {},
                       const Progress &progress = {}) const;

    // These stream up to `rowLimit` rows from the server, with the query's filters and order but whatever its page.
    // They find the table's key and columns themselves. The SQL formats include invisible columns.

    std::pair<QString, ExportSummary> render(ExportFormat format, MySQLClient &client, const TableQuery &query,
                                             std::stop_token stop = {}, const Progress &progress = {}) const;
    ExportSummary write(ExportFormat format, MySQLClient &client, const TableQuery &query, const Files::Sink &sink,
                        std::stop_token stop = {}, const Progress &progress = {}) const;
    ExportSummary save(ExportFormat format, MySQLClient &client, const TableQuery &query, const QString &path,
                       std::stop_token stop = {}, const Progress &progress = {}) const;
};

} // namespace tovra
