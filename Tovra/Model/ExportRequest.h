#pragma once

#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/ResultState.h"

namespace tovra {

/// What one export covers: rows at hand, or a table that is read from the server.
struct ExportRequest
{
    QString title;
    TableRows loaded;
    /// Only these of `loaded`'s rows, picked out on the worker that writes them.
    std::optional<RowSet> picked;
    /// With one, `loaded` is ignored. The session must outlive whatever holds the request.
    std::optional<TableQuery> query;
    ConnectionSession *session = nullptr;

    static ExportRequest rows(const QString &title, TableRows rows);
    /// Those rows as they were loaded, without pending edits.
    static ExportRequest selection(const ResultState &state, const RowSet &rows);
    /// Every row that the query's filters select, in its order, whatever its page.
    static ExportRequest table(ConnectionSession &session, const TableQuery &query);
};

} // namespace tovra
