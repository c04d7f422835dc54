#pragma once

#include "TovraCore/MySQLShell/ShellProgress.h"

#include <QStringList>

namespace tovra {

/// What a table import says it did with the rows of its file.
struct ImportCounts
{
    qint64 records = 0; ///< rows read from the file
    qint64 deleted = 0; ///< stored rows that rows of the file replaced
    qint64 skipped = 0; ///< rows left out as duplicates or invalid
    qint64 warnings = 0;

    bool operator==(const ImportCounts &) const = default;
};

/// Turns the raw output of one run into progress reports and the evidence for its outcome.
class LineCollector
{
public:
    explicit LineCollector(ProgressSink onProgress) : m_onProgress(std::move(onProgress)) {}

    /// A chunk may end anywhere, even inside a character.
    void feed(QByteArrayView chunk);
    /// Takes what is left as a last line.
    void flush();

    bool sawOK() const { return m_sawOK; }
    /// The one message that best explains a failure.
    std::optional<QString> errorMessage() const;
    /// The totals of an import: its summary line, else the sum of the lines of its workers.
    std::optional<ImportCounts> importCounts() const { return m_totalCounts ? m_totalCounts : m_workerCounts; }
    /// The account statements that the loader was told to pass over when the server refused them.
    const QStringList &skippedGrants() const { return m_skippedGrants; }

private:
    void handle(const QString &line);

    ProgressSink m_onProgress;
    QByteArray m_buffer;
    ProgressParser m_parser;
    QStringList m_lastErrorLines;
    std::optional<QString> m_explicitError;
    std::optional<ImportCounts> m_totalCounts, m_workerCounts;
    QStringList m_skippedGrants;
    bool m_sawOK = false;
};

namespace ShellErrors {

/// The script's own message, unless that is a mere summary and one of the lines (oldest first) gives the cause.
std::optional<QString> best(const std::optional<QString> &explicitError, const QStringList &lines);
bool isGeneric(const QString &text);
bool isConnectionLoss(const QString &text);

} // namespace ShellErrors

} // namespace tovra
