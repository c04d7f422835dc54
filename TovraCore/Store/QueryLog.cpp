#include "TovraCore/Store/QueryLog.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

namespace tovra {

namespace {

constexpr qint64 maxFileSize = 20'000'000;
constexpr std::chrono::milliseconds notificationDelay(150);

QString cappedSQL(const QString &sql, qsizetype omittedCharacters)
{
    if (sql.size() + omittedCharacters <= QueryLog::maxSQLLength)
        return sql;
    const qsizetype count = characterCount(sql) + omittedCharacters;
    if (count <= QueryLog::maxSQLLength)
        return sql;
    return firstCharacters(sql, QueryLog::maxSQLLength) + " … [" + grouped(count) + " characters]";
}

} // namespace

QJsonObject QueryLogEntry::toJSON() const
{
    return JSON::object({
        {"id", id},
        {"date", date},
        {"connectionID", connectionID},
        {"connection", connection},
        {"database", database},
        {"sql", sql},
        {"milliseconds", milliseconds},
        {"rows", rows},
        {"affected", affected},
        {"error", error},
        {"origin", origin},
        {"isWrite", isWrite},
        {"isAltered", isAltered},
    });
}

QueryLogEntry QueryLogEntry::fromJSON(const JSON::Fields &fields)
{
    QueryLogEntry entry;
    fields.read("id", entry.id);
    fields.read("date", entry.date);
    fields.read("connectionID", entry.connectionID);
    fields.read("connection", entry.connection);
    fields.read("database", entry.database);
    fields.read("sql", entry.sql);
    fields.read("milliseconds", entry.milliseconds);
    fields.read("rows", entry.rows);
    fields.read("affected", entry.affected);
    fields.read("error", entry.error);
    fields.read("origin", entry.origin);
    fields.read("isWrite", entry.isWrite);
    fields.readIfPresent("isAltered", entry.isAltered);
    return entry;
}

QueryLog &QueryLog::shared()
{
    // Never destroyed, since a worker may still be recording while the program ends.
    static QueryLog *log = [] {
        auto *made = new QueryLog;
        if (const auto *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *log;
}

void QueryLog::record(QueryLogEntry entry, qsizetype omittedCharacters)
{
    QString capped = cappedSQL(entry.sql, omittedCharacters);
    entry.isAltered |= capped.size() != entry.sql.size() || omittedCharacters > 0;
    entry.sql = std::move(capped);
    if (entry.isWrite)
        persist(entry);
    {
        const std::lock_guard lock(m_bufferMutex);
        m_buffer.push_back(std::move(entry));
        if (m_buffer.size() > capacity)
            m_buffer.pop_front();
    }
    announceChange();
}

std::vector<QueryLogEntry> QueryLog::entries() const
{
    const std::lock_guard lock(m_bufferMutex);
    return {m_buffer.begin(), m_buffer.end()};
}

void QueryLog::clear()
{
    {
        const std::lock_guard lock(m_bufferMutex);
        m_buffer.clear();
    }
    announceChange();
}

QString QueryLog::writeLog()
{
    return TovraPaths::logs() + "/writes.jsonl";
}

std::vector<QueryLogEntry> QueryLog::loadWrites(qsizetype limit)
{
    constexpr qint64 block = 1 << 20;
    QFile file(writeLog());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // From the end backwards, a block at a time, until enough whole lines are in.
    QByteArrayList lines;
    QByteArray partial;
    for (qint64 end = file.size(); end > 0 && lines.size() < limit;) {
        const qint64 start = std::max<qint64>(0, end - block);
        if (!file.seek(start))
            break;
        QByteArray chunk = file.read(end - start) + partial;
        end = start;
        qsizetype lineEnd = chunk.size();
        for (qsizetype newline = chunk.lastIndexOf('\n'); newline >= 0 && lines.size() < limit;
             newline = newline > 0 ? chunk.lastIndexOf('\n', newline - 1) : -1) {
            if (lineEnd > newline + 1)
                lines << chunk.sliced(newline + 1, lineEnd - newline - 1);
            lineEnd = newline;
        }
        partial = chunk.first(lineEnd);
        if (start == 0 && !partial.isEmpty() && lines.size() < limit)
            lines << partial;
    }

    std::vector<QueryLogEntry> writes;
    for (const QByteArray &line : lines) {
        try {
            writes.push_back(JSON::decode<QueryLogEntry>(JSON::parse(line)));
        } catch (const JSON::DecodingError &) {
            // A damaged line costs only itself.
        }
    }
    return writes;
}

void QueryLog::persist(const QueryLogEntry &entry)
{
    const QByteArray line = JSON::compact(entry.toJSON()) + '\n';
    const std::lock_guard lock(m_fileMutex);
    try {
        TovraPaths::ensure();
    } catch (const Error &) {
        return; // The statement has run; it must not be reported as failed for want of a log.
    }
    if (QFileInfo(writeLog()).size() > maxFileSize) {
        const QString stamp = isoTime(QDateTime::currentDateTimeUtc()).replace(':', '-');
        QFile::rename(writeLog(), TovraPaths::logs() + "/writes-" + stamp + ".jsonl");
    }
    QFile file(writeLog());
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered,
                   QFile::ReadOwner | QFile::WriteOwner))
        return;
    // A line that a crash cut short must not take this one with it.
    const bool endsMidLine = file.size() > 0 && file.seek(file.size() - 1) && file.read(1) != "\n";
    file.write(endsMidLine ? '\n' + line : line);
}

void QueryLog::announceChange()
{
    if (!QCoreApplication::instance() || m_notifyPending.exchange(true))
        return;
    const auto announce = [this] {
        m_notifyPending = false;
        emit didChange();
    };
    QMetaObject::invokeMethod(this, [=, this] { QTimer::singleShot(notificationDelay, this, announce); });
}

} // namespace tovra
