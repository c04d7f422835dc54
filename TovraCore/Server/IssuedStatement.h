#pragma once

#include "TovraCore/Store/ConnectionProfile.h"
#include "TovraCore/Store/QueryLog.h"

#include <QElapsedTimer>

namespace tovra {

/// One statement on its way to the server and into the statement log. Of a bulk INSERT it reads only the
/// beginning, however many megabytes follow. The bytes stay the caller's.
class IssuedStatement
{
public:
    IssuedStatement(QByteArrayView sql, const ConnectionProfile &profile, const QString &database);

    QByteArrayView bytes() const { return m_bytes; }
    QString text() const { return QString::fromUtf8(m_bytes); }
    /// The first word in upper case, or empty.
    const QString &keyword() const { return m_keyword; }
    /// Why a read-only connection refuses it.
    const std::optional<QString> &violation() const { return m_violation; }
    bool isWrite() const { return m_violation.has_value(); }
    /// Whether it may leave the session in another database, or in none.
    bool mayChangeDatabase() const;
    double elapsedSeconds() const { return double(m_timer.nsecsElapsed()) / 1e9; }

    void logSuccess(std::optional<qint64> rows = std::nullopt, std::optional<qint64> affected = std::nullopt);
    void logFailure(const QString &error);

private:
    void log();

    QByteArrayView m_bytes;
    QString m_head;
    QString m_keyword;
    std::optional<QString> m_violation;
    QueryLogEntry m_entry;
    QElapsedTimer m_timer;
};

} // namespace tovra
