#pragma once

#include "TovraCore/SQL/Parameters.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryHistory.h"

namespace tovra {

/// What a query tab was asked to run, and the blocking steps of running it. They belong on the connection's worker.
struct Script
{
    using Values = QMap<QString, SQLParameters::Value>;

    /// A statement that the user must agree to first.
    struct Concern
    {
        QString sql;
        QString reason;
    };

    /// How a run went.
    struct Report
    {
        qsizetype statementCount = 0;
        qsizetype finishedCount = 0;
        std::optional<QString> error;
        QString failedSQL;
        bool wasStopped = false;
        bool wasCutShort = false; ///< the statement after the finished ones was sent, and failed or was stopped
        bool changedStructure = false;
        std::optional<QString> newDatabase; ///< empty when the current one was dropped
        /// The session settings that the run's own statements had changed when it stopped part-way, and which were
        /// put back as they were before it: "foreign_key_checks", "sql_mode".
        QStringList restoredSettings;
        QueryHistory::Entries history; ///< oldest first
        qsizetype historyLeftOut = 0;  ///< statements that ran but are too many to keep in the history

        qsizetype notRunCount() const { return statementCount - finishedCount - wasCutShort; }
    };

    /// One result of a statement.
    struct Output
    {
        QueryResult result;
        QString database;                 ///< the one it was read in
        qsizetype statementNumber = 0;    ///< counted from 1
        std::optional<qint64> addedLimit; ///< the automatic LIMIT, if the statement got one
        bool isTableRows = false;         ///< see SQL::selectsTableRows
    };

    QString text;
    bool isOneStatement = false;
    std::optional<Values> values; ///< absent until the user was asked
    bool isConfirmed = false;
    std::optional<qint64> autoLimit;
    qint64 bulkThreshold = 0;

    /// Without the blank ones, and with their parameters still in place.
    QStringList statements(bool backslashEscapes) const;
    /// Each once, in order of appearance.
    static QStringList parameterNames(const QStringList &statements, bool backslashEscapes);
    QString bound(const QString &statement, bool backslashEscapes) const;

    /// Sends nothing but USE and EXPLAIN, and ends in the database that it began in. Throws when it is stopped.
    std::vector<Concern> concerns(MySQLClient &client, const QStringList &statements) const;

    /// Runs up to the first failure or the stop, which the report tells of: it does not throw.
    Report run(MySQLClient &client, const QStringList &statements, std::stop_token stop,
               const std::function<void(Output)> &onOutput) const;
};

} // namespace tovra
