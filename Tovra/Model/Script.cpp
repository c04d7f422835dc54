#include "Tovra/Model/Script.h"

#include "Tovra/Model/Outcome.h"
#include "Tovra/Model/SessionConnection.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/MySQLShell/ShellQuery.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/SQL/Reading.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/SQL/Shape.h"
#include "TovraCore/SQL/Splitter.h"
#include "TovraCore/SQL/Words.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <QElapsedTimer>
#include <QSet>

#include <deque>

namespace tovra {

namespace {

/// Keeps the latest entries of a run, as many as the history takes from one run, and not the whole of a pasted dump.
class RecentEntries
{
public:
    void add(QueryHistoryEntry entry)
    {
        m_length += m_entries.emplace_back(std::move(entry)).sql.size();
        while (std::ssize(m_entries) > QueryHistory::perRun || (m_length > maxLength && m_entries.size() > 1)) {
            m_length -= m_entries.front().sql.size();
            m_entries.pop_front();
            ++m_leftOut;
        }
    }

    QueryHistory::Entries all() const { return {m_entries.begin(), m_entries.end()}; }
    qsizetype leftOut() const { return m_leftOut; }

private:
    static constexpr qsizetype maxLength = 2'000'000;

    std::deque<QueryHistoryEntry> m_entries;
    qsizetype m_length = 0;
    qsizetype m_leftOut = 0;
};

/// The answer, or nothing when the server refuses the statement, as it does for a table that doesn't exist yet.
std::optional<QueryResult> tryQuery(MySQLClient &client, const QString &sql)
{
    return unlessRefused([&] { return client.query(sql); });
}

/// The rows of an EXPLAIN's outermost join.
qint64 estimatedRows(const QueryResult &plan)
{
    const auto id = plan.columnIndex("id"), rows = plan.columnIndex("rows");
    if (!id || !rows)
        return 0;
    double product = 0;
    for (qsizetype step = 0; step < plan.rowCount(); ++step) {
        if (const auto count = plan.text(step, *rows); count && plan.text(step, *id) == plan.text(0, *id))
            product = std::max(product, 1.0) * std::max(count->toDouble(), 1.0);
    }
    return qint64(std::min(product, 1e18));
}

std::optional<QString> bulkConcern(MySQLClient &client, const QString &sql, qint64 threshold)
{
    if (!SQL::isRowWrite(sql))
        return std::nullopt;
    const QString subject = SQL::leadingKeyword(sql) == "WITH" ? "This statement" : "This " + *SQL::leadingKeyword(sql);
    if (SQL::hasSideEffects(sql))
        return subject + " calls a function or sets a variable, so how many rows it affects can't be estimated safely.";
    const auto plan = tryQuery(client, "EXPLAIN " + sql);
    if (const qint64 rows = plan ? estimatedRows(*plan) : 0; rows > 0 && rows >= threshold)
        return subject + " may affect about " + counted(rows, "row") + '.';
    return std::nullopt;
}

std::optional<QString> concern(MySQLClient &client, const QString &sql, qint64 bulkThreshold)
{
    const ConnectionProfile &profile = client.profile();
    const SQL::Risk risk = SQL::risk(sql);
    // What the connection is going to refuse needs no question.
    if (risk.level == SQL::Risk::Level::none || (profile.readOnly && SQL::readOnlyViolation(sql)))
        return std::nullopt;
    if (risk.level == SQL::Risk::Level::destructive)
        return risk.message;
    if (auto bulk = bulkConcern(client, sql, bulkThreshold))
        return bulk;
    const bool isGuarded = profile.safeMode && profile.environment == ConnectionEnvironment::production;
    return isGuarded ? std::optional(risk.message) : std::nullopt;
}

std::vector<QueryResult> send(MySQLClient &client, const QString &sql, std::stop_token stop)
{
    if (ShellQuery::needsShell(sql))
        return ShellQuery::run(client, sql, MySQLClient::defaultRowLimit, stop);
    return client.queryAll(sql);
}

/// The settings that a script such as a sync's changes for its own statements, and puts back at its end.
constexpr std::array sessionSettings{"foreign_key_checks", "unique_checks", "sql_mode", "time_zone"};

std::vector<QString> readSettings(MySQLClient &client)
{
    QStringList columns;
    for (const char *name : sessionSettings)
        columns << QString("@@SESSION.") + name;
    const std::vector<TextRow> rows = client.strings("SELECT " + columns.join(", "));
    std::vector<QString> values;
    for (size_t at = 0; at < sessionSettings.size(); ++at)
        values.push_back(rows.empty() ? QString() : field(rows.front(), at));
    return values;
}

/// Puts back what the statements changed of the settings, and names those.
QStringList restoreSettings(MySQLClient &client, const std::vector<QString> &before)
{
    QStringList restored;
    const OriginScope origin(QueryOrigin::app);
    const std::vector<QString> now = readSettings(client);
    for (size_t at = 0; at < sessionSettings.size(); ++at) {
        if (now[at] == before[at])
            continue;
        bool isNumber = false;
        before[at].toInt(&isNumber);
        client.query(QString("SET SESSION ") + sessionSettings[at] + " = "
                     + (isNumber ? before[at] : SQL::literal(before[at])));
        restored << sessionSettings[at];
    }
    return restored;
}

qint64 rowTotal(const std::vector<QueryResult> &results)
{
    qint64 rows = 0;
    for (const QueryResult &result : results)
        rows += result.affectedRows.value_or(result.rowCount());
    return rows;
}

} // namespace

QStringList Script::statements(bool backslashEscapes) const
{
    QStringList texts;
    if (isOneStatement) {
        texts << text.trimmed();
    } else {
        for (SQL::Statement &statement : SQL::split(text, backslashEscapes))
            texts << std::move(statement.text);
    }
    texts.removeIf([](const QString &sql) { return SQL::usualReading(sql, 1).empty(); });
    return texts;
}

QStringList Script::parameterNames(const QStringList &statements, bool backslashEscapes)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &statement : statements) {
        for (const QString &name : SQLParameters::names(statement, backslashEscapes)) {
            if (!seen.contains(name.toLower()))
                names << name;
            seen << name.toLower();
        }
    }
    return names;
}

QString Script::bound(const QString &statement, bool backslashEscapes) const
{
    return values ? SQLParameters::substitute(statement, *values, backslashEscapes) : statement;
}

std::vector<Script::Concern> Script::concerns(MySQLClient &client, const QStringList &statements) const
{
    const OriginScope housekeeping(QueryOrigin::app);
    const QString home = client.currentDatabase();
    std::vector<Concern> found;
    QString pendingUse;
    for (const QString &statement : statements) {
        const QString sql = bound(statement, client.backslashEscapes());
        if (SQL::leadingKeyword(sql) == "USE")
            pendingUse = sql;
        if (!pendingUse.isEmpty() && SQL::isRowWrite(sql))
            tryQuery(client, std::exchange(pendingUse, {}));
        if (auto reason = concern(client, sql, bulkThreshold))
            found.push_back({sql, std::move(*reason)});
    }
    if (client.currentDatabase() != home)
        client.use(home.isEmpty() ? Job::parkingDatabase : home);
    return found;
}

Script::Report Script::run(MySQLClient &client, const QStringList &statements, std::stop_token stop,
                           const std::function<void(Output)> &onOutput) const
{
    Report report{.statementCount = statements.size()};
    RecentEntries history;
    // Only a script that sets something can leave the session changed when it stops part-way.
    const bool sets = std::ranges::any_of(statements, [](const QString &statement) {
        return SQL::leadingKeyword(statement).value_or(QString()) == "SET";
    });
    const std::optional<std::vector<QString>> settings = sets ? std::optional(readSettings(client)) : std::nullopt;
    for (const QString &statement : statements) {
        if ((report.wasStopped = stop.stop_requested()))
            break;
        // Bound only now, because an earlier statement may have changed how strings are escaped.
        QueryHistoryEntry entry{.sql = bound(statement, client.backslashEscapes()),
                                .connectionID = client.profile().id,
                                .connectionName = client.profile().displayName(),
                                .schema = client.currentDatabase()};
        const QString keyword = SQL::leadingKeyword(entry.sql).value_or(QString());
        const QString sent =
            autoLimit && keyword == "SELECT" ? SQL::applyingDefaultLimit(entry.sql, *autoLimit) : entry.sql;

        QElapsedTimer timer;
        timer.start();
        // A view can hide a function that turns read-only off, and the next statement would then write.
        auto results = Outcome<std::vector<QueryResult>>::of([&] {
            auto answers = send(client, sent, stop);
            client.ensureStillReadOnly();
            return answers;
        });
        entry.milliseconds = timer.elapsed();

        // A DROP of several tables that fails has still dropped some.
        report.changedStructure |= SQL::isOneOf(keyword, {"CREATE", "ALTER", "DROP", "RENAME", "TRUNCATE"});
        if (client.currentDatabase() != entry.schema || (results && keyword == "USE"))
            report.newDatabase = client.currentDatabase();
        if (!results) {
            report.wasCutShort = true;
            report.wasStopped = results.wasStopped();
            report.failedSQL = entry.sql;
            if (!report.wasStopped)
                report.error = results.error();
            entry.error = report.error.value_or("Stopped");
            history.add(std::move(entry));
            break;
        }

        ++report.finishedCount;
        entry.rows = rowTotal(*results);
        for (QueryResult &result : *results) {
            const bool isTableRows = keyword == "SELECT" && SQL::selectsTableRows(sent);
            onOutput({std::move(result), entry.schema, report.finishedCount,
                      sent == entry.sql ? std::nullopt : autoLimit, isTableRows});
        }
        history.add(std::move(entry));
    }
    if (settings && report.finishedCount < report.statementCount && !client.isClosed()) {
        try {
            report.restoredSettings = restoreSettings(client, *settings);
        } catch (const std::exception &) {
            client.close(); // a connection left in another mode must not serve anything else
        }
    }
    report.history = history.all();
    report.historyLeftOut = history.leftOut();
    return report;
}

} // namespace tovra
