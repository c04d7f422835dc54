#pragma once

#include "TovraCore/Data/RowKey.h"

#include <set>

namespace tovra {

/// Rows that come from one table, with what it takes to write them back: a page of it, or a query's result.
struct TableRows
{
    QueryResult result;
    QString schema;
    QString table;
    RowKey key;
    /// Generated and computed columns, and repeats of an earlier one.
    std::set<qsizetype> readOnlyColumns;

    /// `table` must hold its columns; `loadTableColumns` reads them afresh.
    static TableRows over(QueryResult result, const TableInfo &table);

    /// The database and name of the table that a result's columns come from; nothing when there are several or none.
    /// Columns don't tell whether the statement grouped or joined rows.
    static std::optional<std::pair<QString, QString>> source(const QueryResult &result);
};

} // namespace tovra
