#pragma once

#include <QString>

/// What a statement is made of. When in doubt, the cautious answer holds. Pure, and safe on any thread.
namespace tovra::SQL {

/// Whether each row that the statement returns is one row of the one table or view it names: a SELECT without a join,
/// a derived table, grouping, aggregates, DISTINCT or a set operation. Its subqueries may have any of those.
bool selectsTableRows(const QString &sql);

/// Whether evaluating the statement's expressions may change something: it calls a stored or unfamiliar function,
/// draws from a sequence, assigns a variable or takes a lock. The server evaluates expressions even for an EXPLAIN.
bool hasSideEffects(const QString &sql);

/// Whether the statement has the server count every row that it finds for a later FOUND_ROWS() (SQL_CALC_FOUND_ROWS),
/// a count that comes out wrong when the statement is stopped before its end.
bool countsFoundRows(const QString &sql);

} // namespace tovra::SQL
