#pragma once

#include "TovraCore/AI/AIClient.h"

namespace tovra {

class MySQLClient;
class SchemaCatalog;

/// Asks the model for SQL, and has the server check what comes back.
namespace SQLAssistant {

struct Task
{
    enum class Kind { generate, explain, fix, optimize, slow };

    Kind kind = Kind::generate;
    QString text;   ///< the request in plain words for `generate`, otherwise the query
    QString detail; ///< the server's error for `fix`, the plan for `slow`

    bool operator==(const Task &) const = default;
};

/// What the server made of a statement.
struct Verdict
{
    std::optional<bool> accepted; ///< nothing when it could not be checked
    QString error;

    bool operator==(const Verdict &) const = default;
};

struct Outcome
{
    QString reply;                    ///< the last one
    std::optional<QString> sql;       ///< from the last reply
    int attempts = 0;                 ///< how many replies were asked for
    std::optional<bool> validated;    ///< nothing when the last reply was not checked
    std::optional<QString> lastError; ///< of the last rejection

    bool operator==(const Outcome &) const = default;
};

using Validator = std::function<Verdict(const QString &sql)>;
using TextSink = std::function<void(const QString &replySoFar, int attempt)>;

/// The current database's tables in about `limit` characters, those that `focus` names first.
QString schemaContext(const SchemaCatalog &catalog, const QString &focus, qsizetype limit);
QString system(const QString &serverVersion, const QString &schema, const QString &database);
QString prompt(const Task &task);

/// Streams a reply and, while the server rejects its SQL, asks up to `maxRepairs` times for a correction.
/// Blocks, calls both functions on the calling thread, and throws what AIClient::stream or they throw.
/// Either function may be empty.
Outcome generateValidated(const AIConfig &config, const QString &system, const Task &task, int maxRepairs,
                          const Validator &validate, const TextSink &onText, std::stop_token stop = {});

/// Has the server EXPLAIN the statement in the client's current database. Even that can write, through a stored
/// function or a sequence, so it happens on a read-only connection of its own and the client's session stays
/// untouched. Blocks; throws only after a stop.
Verdict check(const MySQLClient &client, const QString &sql, std::stop_token stop = {});

/// The first fenced block that is tagged as SQL or not at all.
std::optional<QString> extractSQL(const QString &reply);
/// Whether it is one plain query.
bool isValidatable(const QString &sql);

} // namespace SQLAssistant

} // namespace tovra
