#include "TovraCore/Server/ServerMetrics.h"

#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra::ServerMetrics {

namespace {

std::optional<QueryResult> resultOrNone(MySQLClient &client, const QString &sql)
{
    try {
        return client.query(sql);
    } catch (const ServerError &) {
        return std::nullopt;
    }
}

} // namespace

StatusSample sample(MySQLClient &client)
{
    StatusSample sample;
    for (const TextRow &row : client.strings("SHOW GLOBAL STATUS")) {
        bool isNumber = false;
        if (const double value = field(row, 1).toDouble(&isNumber); isNumber)
            sample.values.insert(field(row, 0).toLower(), value);
    }
    sample.date = QDateTime::currentDateTimeUtc();
    return sample;
}

ServerRates rates(const StatusSample &earlier, const StatusSample &later)
{
    const double seconds = double(std::max<qint64>(earlier.date.msecsTo(later.date), 1)) / 1000;
    const auto rate = [&](const char *counter) { return std::max(later[counter] - earlier[counter], 0.0) / seconds; };
    const double requests = later["Innodb_buffer_pool_read_requests"], misses = later["Innodb_buffer_pool_reads"];
    return {
        .queriesPerSecond = rate("Questions"),
        .threadsConnected = later["Threads_connected"],
        .threadsRunning = later["Threads_running"],
        .slowQueriesPerMinute = rate("Slow_queries") * 60,
        .bytesInPerSecond = rate("Bytes_received"),
        .bytesOutPerSecond = rate("Bytes_sent"),
        .bufferPoolHitRate = requests > 0 ? std::optional(std::max(1 - misses / requests, 0.0)) : std::nullopt,
        .uptime = later["Uptime"],
        .abortedConnects = later["Aborted_connects"],
    };
}

std::optional<std::vector<TopQuery>> topQueries(MySQLClient &client, int limit)
{
    // Switched off, it has empty tables rather than none.
    if (const auto enabled = resultOrNone(client, "SELECT @@performance_schema");
        !enabled || enabled->text(0, 0) != "1")
        return std::nullopt;
    const auto digests = resultOrNone(
        client,
        "SELECT DIGEST, DIGEST_TEXT, IFNULL(SCHEMA_NAME, ''), COUNT_STAR, SUM_TIMER_WAIT / 1e9, AVG_TIMER_WAIT / 1e9,\n"
        "       SUM_ROWS_EXAMINED, SUM_ROWS_SENT, SUM_NO_INDEX_USED\n"
        "FROM performance_schema.events_statements_summary_by_digest\n"
        "WHERE DIGEST_TEXT IS NOT NULL\n"
        "  AND (SCHEMA_NAME IS NULL OR SCHEMA_NAME NOT IN ('performance_schema', 'information_schema', 'mysql', "
        "'sys'))\n"
        "  AND DIGEST_TEXT NOT LIKE '%performance_schema%' AND DIGEST_TEXT NOT LIKE 'SHOW %'\n"
        "ORDER BY SUM_TIMER_WAIT DESC LIMIT "
            + QString::number(limit));
    if (!digests)
        return std::nullopt;

    std::vector<TopQuery> queries;
    for (const TextRow &row : digests->textRows()) {
        queries.push_back({.digest = row[0].value_or(uuidText(QUuid::createUuid())),
                           .text = field(row, 1),
                           .schema = field(row, 2),
                           .count = field(row, 3).toLongLong(),
                           .totalMs = field(row, 4).toDouble(),
                           .avgMs = field(row, 5).toDouble(),
                           .rowsExamined = field(row, 6).toLongLong(),
                           .rowsSent = field(row, 7).toLongLong(),
                           .noIndexUsed = field(row, 8).toLongLong()});
    }
    return queries;
}

std::vector<TableSize> largestTables(MySQLClient &client, int limit)
{
    const QString sql =
        "SELECT TABLE_SCHEMA, TABLE_NAME, IFNULL(TABLE_ROWS, 0), IFNULL(DATA_LENGTH, 0), IFNULL(INDEX_LENGTH, 0)\n"
        "FROM information_schema.TABLES\n"
        "WHERE TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED')"
        " AND TABLE_SCHEMA NOT IN ('performance_schema', 'information_schema', 'mysql', 'sys')\n"
        "ORDER BY DATA_LENGTH + INDEX_LENGTH DESC LIMIT "
        + QString::number(limit);
    std::vector<TableSize> tables;
    for (const TextRow &row : client.strings(sql))
        tables.push_back({field(row, 0), field(row, 1), field(row, 2).toLongLong(), field(row, 3).toLongLong(),
                          field(row, 4).toLongLong()});
    return tables;
}

std::vector<TextRow> longRunning(MySQLClient &client, int seconds)
{
    std::vector<TextRow> rows =
        client.strings("SELECT ID, USER, DB, TIME, STATE, LEFT(INFO, 300) FROM information_schema.PROCESSLIST\n"
                       "WHERE COMMAND NOT IN ('Sleep', 'Daemon', 'Binlog Dump') AND TIME >= "
                       + QString::number(seconds) + " AND ID <> CONNECTION_ID()\nORDER BY TIME DESC LIMIT 50");
    // The server shows another session's statement as it was sent, password and all.
    for (TextRow &row : rows) {
        if (row.size() > 5 && row[5])
            row[5] = SQL::redactingSecrets(*row[5]);
    }
    return rows;
}

std::optional<QMap<QString, QString>> replication(MySQLClient &client)
{
    auto status = resultOrNone(client, "SHOW REPLICA STATUS");
    if (!status)
        status = resultOrNone(client, "SHOW SLAVE STATUS");
    if (!status || status->rowCount() == 0)
        return std::nullopt;

    QMap<QString, QString> values;
    for (qsizetype column = status->columnCount(); column-- > 0;)
        values.insert(status->columns[column].name, status->text(0, column).value_or(QString()));
    return values;
}

} // namespace tovra::ServerMetrics
