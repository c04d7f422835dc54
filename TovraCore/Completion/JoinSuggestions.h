#pragma once

#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/Completion/StatementAnalysis.h"

/// Whole joins, found from foreign keys and from the names of columns.
namespace tovra::completion {

/// "customers c ON c.id = o.customer_id", for right after the word JOIN.
std::vector<Completion> joins(const SchemaCatalog &catalog, const std::vector<TableRef> &refs, qint64 priority);

/// The same behind JOIN, and the best of them behind LEFT JOIN, for after a table.
std::vector<Completion> joinClauses(const SchemaCatalog &catalog, const std::vector<TableRef> &refs, qint64 priority);

} // namespace tovra::completion
