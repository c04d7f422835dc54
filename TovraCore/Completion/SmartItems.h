#pragma once

#include "TovraCore/Completion/StatementAnalysis.h"

/// Items that know the clause being written and the tables of the statement.
namespace tovra::completion {

/// Column lists and aggregates in a select list, and the select list's own items in GROUP BY, ORDER BY and HAVING.
std::vector<Completion> smartItems(const QString &clause, const SQL::TokenList &statement,
                                   const std::vector<ResolvedRef> &referenced);

/// The values of the ENUM or SET column that `previous` ends in a comparison with.
std::vector<Completion> enumValues(const SQL::TokenList &previous, const std::vector<ResolvedRef> &referenced);

/// The column list of an INSERT; nothing when the server fills in every column.
std::optional<Completion> insertTemplate(const TableInfo &table);

} // namespace tovra::completion
