#include "Tovra/Model/ExportRequest.h"

#include "TovraCore/Base/Text.h"

namespace tovra {

ExportRequest ExportRequest::rows(const QString &title, TableRows rows)
{
    return {title, std::move(rows)};
}

ExportRequest ExportRequest::selection(const ResultState &state, const RowSet &rows)
{
    return {"Export " + counted(std::ssize(rows), "selected row"), state.storedRows(rows)};
}

ExportRequest ExportRequest::table(ConnectionSession &session, const TableQuery &query)
{
    return {.title = "Export " + query.table + (query.filters.empty() ? "" : " (filtered)"),
            .query = query,
            .session = &session};
}

} // namespace tovra
