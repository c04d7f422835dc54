#pragma once

#include "TovraCore/Base/JSON.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <mutex>

namespace tovra {

/// One statement that ran, failed or was refused. Whoever makes it masks the secrets in its texts.
struct QueryLogEntry
{
    QUuid id = QUuid::createUuid();
    QDateTime date = QDateTime::currentDateTimeUtc(); ///< when it was issued
    QUuid connectionID;
    QString connection;
    QString database;
    QString sql;
    qint64 milliseconds = 0;
    std::optional<qint64> rows;
    std::optional<qint64> affected;
    std::optional<QString> error;
    QueryOrigin origin = OriginScope::current();
    bool isWrite = false;
    /// `sql` is not all of what ran: secrets were masked, or it was cut short.
    bool isAltered = false;

    QJsonObject toJSON() const;
    static QueryLogEntry fromJSON(const JSON::Fields &fields);
    bool operator==(const QueryLogEntry &) const = default;
};

/// The newest statements of this process, and a permanent file of all writes. Safe on any thread; never throws.
class QueryLog : public QObject
{
    Q_OBJECT

public:
    static constexpr size_t capacity = 3000;
    static constexpr qsizetype maxSQLLength = 4000;

    static QueryLog &shared();

    /// Shortens a long statement. A caller that passes only its beginning says how many characters it left out.
    void record(QueryLogEntry entry, qsizetype omittedCharacters = 0);
    /// Oldest first.
    std::vector<QueryLogEntry> entries() const;
    /// Leaves the permanent file alone.
    void clear();

    /// The path of the permanent file.
    static QString writeLog();
    /// What can be read of its last `limit` lines, newest first. Reads only the end of the file. Blocks.
    static std::vector<QueryLogEntry> loadWrites(qsizetype limit);

signals:
    /// Emitted on the main thread, once for a burst of changes.
    void didChange();

private:
    void persist(const QueryLogEntry &entry);
    void announceChange();

    mutable std::mutex m_bufferMutex;
    std::deque<QueryLogEntry> m_buffer;
    std::mutex m_fileMutex;
    std::atomic<bool> m_notifyPending = false;
};

} // namespace tovra
