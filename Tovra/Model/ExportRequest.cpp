#include "Tovra/Model/ExportRequest.h"

#include "TovraCore/Base/Text.h"

namespace tovra {

ExportRequest ExportRequest::rows(const QString &title, TableRows rows)
{
    return {title, std::move(rows)};
}

ExportRequest ExportRequest::selection(const ResultState &state, const RowSet &rows)
{
    const qsizetype loaded = state.rows().result.rowCount();
    return {.title = "Export " + counted(std::ssize(rows), "selected row"),
            .loaded = state.rows(),
            .picked = RowSet(rows.begin(), rows.lower_bound(loaded))};
}

ExportRequest ExportRequest::table(ConnectionSession &session, const TableQuery &query)
{
    return {.title = "Export " + query.table + (query.filters.empty() ? "" : " (filtered)"),
            .query = query,
            .session = &session};
}

} // namespace tovra
