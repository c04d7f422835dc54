#pragma once

#include "TovraCore/Server/QueryResult.h"

#include <QDateTime>
#include <QHash>
#include <QMap>

namespace tovra {

class MySQLClient;

/// The numbers of SHOW GLOBAL STATUS at one moment.
struct StatusSample
{
    QDateTime date;
    QHash<QString, double> values; ///< by lower-case name

    /// In any letter case; 0 for a variable that the server lacks.
    double operator[](const QString &name) const { return values.value(name.toLower()); }
};

struct ServerRates
{
    double queriesPerSecond = 0;
    double threadsConnected = 0;
    double threadsRunning = 0;
    double slowQueriesPerMinute = 0;
    double bytesInPerSecond = 0;
    double bytesOutPerSecond = 0;
    std::optional<double> bufferPoolHitRate; ///< from 0 to 1, since the server started
    double uptime = 0;                       ///< seconds
    double abortedConnects = 0;

    bool operator==(const ServerRates &) const = default;
};

/// All runs of statements that differ only in their values.
struct TopQuery
{
    QString digest;
    QString text;
    QString schema;
    qint64 count = 0;
    double totalMs = 0;
    double avgMs = 0;
    qint64 rowsExamined = 0;
    qint64 rowsSent = 0;
    qint64 noIndexUsed = 0;

    QString id() const { return schema + u'|' + digest; }
    bool operator==(const TopQuery &) const = default;
};

struct TableSize
{
    QString schema;
    QString name;
    qint64 rows = 0;
    qint64 dataBytes = 0;
    qint64 indexBytes = 0;

    QString id() const { return schema + u'.' + name; }
    qint64 totalBytes() const { return dataBytes + indexBytes; }
    bool operator==(const TableSize &) const = default;
};

/// What the dashboard shows. The calls block, only read, and throw the client's errors unless they say otherwise.
namespace ServerMetrics {

StatusSample sample(MySQLClient &client);
/// A counter that went down, as after a restart, has the rate 0.
ServerRates rates(const StatusSample &earlier, const StatusSample &later);

/// Most total time first. Nothing when the Performance Schema is off or the server refuses.
std::optional<std::vector<TopQuery>> topQueries(MySQLClient &client, int limit);
std::vector<TableSize> largestTables(MySQLClient &client, int limit);
/// ID, USER, DB, TIME, STATE and the start of INFO, longest first.
std::vector<TextRow> longRunning(MySQLClient &client, int seconds);
/// By the server's own column names: Source_ and Replica_ on a current MySQL, otherwise Master_ and Slave_.
/// Nothing when it is no replica or refuses.
std::optional<QMap<QString, QString>> replication(MySQLClient &client);

} // namespace ServerMetrics

} // namespace tovra
