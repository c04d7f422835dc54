#include "TovraCore/MySQLShell/ShellQuery.h"

#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/MySQLShell/ShellProcess.h"
#include "TovraCore/MySQLShell/ShellScript.h"
#include "TovraCore/SQL/Lexer.h"
#include "TovraCore/SQL/Rules.h"
#include "TovraCore/Server/IssuedStatement.h"

namespace tovra::ShellQuery {

namespace {

const QByteArray connectionMarker = "TOVRA_CONN ", resultsMarker = "TOVRA_JSON ", errorMarker = "TOVRA_ERROR ";

QueryResult resultOf(const JSON::Fields &payload)
{
    const auto columns = payload.required<QStringList>("columns");
    std::vector<TextRow> rows;
    for (const auto &values : payload.required<std::vector<std::vector<QJsonValue>>>("rows")) {
        TextRow &row = rows.emplace_back();
        for (const QJsonValue &value : values)
            row.push_back(value.isNull() ? std::nullopt : std::optional(JSON::decode<QString>(value)));
        row.resize(columns.size());
    }
    QueryResult result = QueryResult::fromText(columns, rows);
    result.truncated = payload.optional<bool>("truncated").value_or(false);
    if (columns.isEmpty())
        result.affectedRows = payload.optional<qint64>("affected").value_or(0);
    return result;
}

std::vector<QueryResult> withoutIdleStatus(std::vector<QueryResult> results)
{
    if (std::ranges::any_of(results, &QueryResult::isResultSet))
        std::erase_if(results, [](const QueryResult &result) {
            return !result.isResultSet() && result.affectedRows.value_or(0) == 0;
        });
    return results;
}

/// Another session would neither see the variables nor be part of the transaction.
bool dependsOnConnection(const MySQLClient &client, const QString &sql)
{
    return client.inTransaction() || std::ranges::any_of(SQLLexer::tokens(sql), [](const SQLToken &token) {
               return token.text.startsWith('@');
           });
}

std::optional<QString> locatedShell()
{
    try {
        return MySQLShell::locate();
    } catch (const TovraError &) {
        return std::nullopt;
    }
}

/// Ends the statement of the session that announced itself in the output. False when none has yet.
bool killAnnouncedSession(const QByteArray &output, const ConnectionProfile &profile)
{
    // Not only at the start of a line: a password prompt may stand before it.
    static const QRegularExpression announcement(connectionMarker + "(\\d+)\\s");
    const QRegularExpressionMatch match = announcement.match(QString::fromUtf8(output.left(4096)));
    try {
        if (match.hasMatch())
            MySQLClient::kill(match.captured(1).toLongLong(), profile);
    } catch (const Error &) {
    }
    return match.hasMatch();
}

QByteArray execute(const QString &program, const QString &script, const ConnectionProfile &profile,
                   std::stop_token stop)
{
    QByteArray output;
    const auto take = [&](QByteArrayView chunk) { output.append(chunk); };
    ShellProcess shell(program, ShellProcess::Language::python, script, profile, {}, stop);
    if (shell.read(take))
        return output;

    const bool killed = killAnnouncedSession(output, profile);
    shell.windDown(take, std::chrono::seconds(1));
    if (!killed)
        killAnnouncedSession(output, profile);
    throw TovraError::interrupted();
}

std::vector<QueryResult> runInShell(const QString &program, const MySQLClient &client, const QString &sql,
                                    qsizetype rowLimit, std::stop_token stop)
{
    const QByteArray bytes = sql.toUtf8();
    IssuedStatement statement(bytes, client.profile(), client.currentDatabase());
    try {
        const QByteArray output =
            execute(program, script(sql, client.currentDatabase(), rowLimit), client.profile(), stop);
        const std::vector<QueryResult> results = parse(output, sql, statement.elapsedSeconds());
        qint64 rows = 0;
        for (const QueryResult &result : results)
            rows += result.rowCount();
        statement.logSuccess(rows);
        return results;
    } catch (const Error &error) {
        if (TovraError::is(error, TovraError::Kind::cancelled))
            throw TovraError::interrupted();
        statement.logFailure(error.message());
        throw;
    }
}

} // namespace

bool needsShell(const QString &sql)
{
    return SQL::leadingKeyword(sql) == "CALL";
}

std::vector<QueryResult> run(MySQLClient &client, const QString &sql, qsizetype rowLimit, std::stop_token stop)
{
    client.guardWrite(sql);
    if (const auto program = locatedShell(); program && !dependsOnConnection(client, sql))
        return runInShell(*program, client, sql, rowLimit, stop);
    const MySQLClient::StopScope stoppable(client, stop);
    return withoutIdleStatus(client.queryAll(sql, rowLimit));
}

QString script(const QString &sql, const QString &database, qsizetype rowLimit)
{
    return QString(R"py(import json, sys
out = []
try:
    print("TOVRA_CONN " + str(session.run_sql("SELECT CONNECTION_ID()").fetch_one()[0]))
    sys.stdout.flush()
    if %1:
        session.run_sql("USE `" + %1.replace("`", "``") + "`")
    res = session.run_sql(%2)
    while True:
        if res.has_data():
            cols = res.get_column_names()
            rows = []
            cut = False
            r = res.fetch_one()
            while r is not None:
                if len(rows) < %3:
                    row = []
                    for i in range(len(cols)):
                        v = r[i]
                        if v is None: row.append(None)
                        elif isinstance(v, (bytes, bytearray)): row.append("0x" + v.hex().upper())
                        else: row.append(str(v))
                    rows.append(row)
                else:
                    cut = True
                r = res.fetch_one()
            out.append({"columns": cols, "rows": rows, "truncated": cut})
        else:
            out.append({"columns": [], "rows": [], "affected": res.get_affected_items_count()})
        if not res.next_result(): break
    print("TOVRA_JSON " + json.dumps(out))
except Exception as e:
    print("TOVRA_ERROR " + str(e).replace("\n", " ")))py")
        .arg(ShellScript::json(database), ShellScript::json(sql), QString::number(std::max<qsizetype>(rowLimit, 0)));
}

std::vector<QueryResult> parse(const QByteArray &output, const QString &sql, double elapsed)
{
    const QByteArrayList lines = output.split('\n');
    // A marker counts only at the start of a line, since a cell may hold its text.
    for (const QByteArray &line : lines | std::views::reverse) {
        if (line.startsWith(errorMarker))
            throw TovraError::preflight(QString::fromUtf8(line.sliced(errorMarker.size())));
        if (!line.startsWith(resultsMarker))
            continue;
        std::vector<QueryResult> results;
        for (const QJsonValue &payload : JSON::parse(line.sliced(resultsMarker.size())).toArray()) {
            results.push_back(resultOf(JSON::Fields(payload)));
            results.back().sql = sql;
            results.back().elapsed = elapsed;
        }
        return withoutIdleStatus(std::move(results));
    }
    const QString message = QString::fromUtf8(output).trimmed();
    throw TovraError::shellFailed(1, message.isEmpty() ? "MySQL Shell returned nothing." : message);
}

} // namespace tovra::ShellQuery
