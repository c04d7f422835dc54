#pragma once

#include "TovraCore/Server/MySQLClient.h"

/// Stored-procedure calls, which may return several result sets.
namespace tovra::ShellQuery {

/// Whether the statement is a CALL.
bool needsShell(const QString &sql);

/// Runs the statement in the client's current database and returns its results, without the status that follows
/// result sets. It is guarded and logged like any other statement.
///
/// It runs in a session of MySQL Shell, which keeps `rowLimit` rows of each result. The client's own connection serves
/// where MySQL Shell is not found and where the call depends on that connection: inside a transaction, or with a user
/// variable.
///
/// Blocks; call it from the connection's worker. A stop request kills the statement, and what is then thrown
/// satisfies `wasStopped`.
std::vector<QueryResult> run(MySQLClient &client, const QString &sql, qsizetype rowLimit, std::stop_token stop);

/// The Python program of a run. It reads every row, and prints at most `rowLimit` of each result.
QString script(const QString &sql, const QString &database, qsizetype rowLimit);
/// The results in what that program printed. Throws the error it printed instead.
std::vector<QueryResult> parse(const QByteArray &output, const QString &sql, double elapsed);

} // namespace tovra::ShellQuery
