#include "TovraCore/MySQLShell/LineCollector.h"

#include "TovraCore/MySQLShell/ShellScript.h"

#include <QRegularExpression>

namespace tovra {

namespace {

constexpr qsizetype keptErrorLines = 5;

std::optional<QString> specificLine(const QStringList &lines)
{
    static const QRegularExpression prefix(R"(^ERROR:\s*(\[Worker\d+\]:\s*)?)");
    for (QString line : lines | std::views::reverse) {
        if (containsAny(line, {"MySQL Error", "Error while"}))
            return line.remove(prefix).trimmed();
    }
    return std::nullopt;
}

/// "Records: 3  Deleted: 0  Skipped: 1  Warnings: 1", the server's own account of a load.
std::optional<ImportCounts> countsIn(const QString &line)
{
    static const QRegularExpression counts(R"(Records: (\d+)\s+Deleted: (\d+)\s+Skipped: (\d+)\s+Warnings: (\d+))");
    const QRegularExpressionMatch match = counts.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return ImportCounts{match.captured(1).toLongLong(), match.captured(2).toLongLong(), match.captured(3).toLongLong(),
                        match.captured(4).toLongLong()};
}

} // namespace

void LineCollector::feed(QByteArrayView chunk)
{
    for (const char byte : chunk) {
        if (byte == '\r' || byte == '\n')
            flush();
        else
            m_buffer += byte;
    }
}

void LineCollector::flush()
{
    if (!m_buffer.isEmpty())
        handle(QString::fromUtf8(std::exchange(m_buffer, {})));
}

std::optional<QString> LineCollector::errorMessage() const
{
    return ShellErrors::best(m_explicitError, m_lastErrorLines);
}

void LineCollector::handle(const QString &line)
{
    if (line.contains(ShellScript::okMarker)) {
        m_sawOK = true;
        return;
    }
    if (const qsizetype marker = line.indexOf(ShellScript::errorMarker); marker >= 0) {
        m_explicitError = line.sliced(marker + ShellScript::errorMarker.size()).trimmed();
        return;
    }
    if (const auto counts = countsIn(line)) {
        if (line.contains("Total rows affected")) {
            m_totalCounts = counts;
        } else {
            ImportCounts &sum = m_workerCounts.emplace(m_workerCounts.value_or(ImportCounts()));
            sum.records += counts->records;
            sum.deleted += counts->deleted;
            sum.skipped += counts->skipped;
            sum.warnings += counts->warnings;
        }
        return;
    }
    if (line.startsWith("WARNING") && line.contains("GRANT", Qt::CaseInsensitive)) {
        m_skippedGrants << line.trimmed();
        return;
    }
    if (line.contains("ERROR") || line.startsWith("Error")) {
        m_lastErrorLines << line.trimmed();
        if (m_lastErrorLines.size() > keptErrorLines)
            m_lastErrorLines.removeFirst();
    }
    if (m_parser.consume(line) && m_onProgress)
        m_onProgress(m_parser.state());
}

std::optional<QString> ShellErrors::best(const std::optional<QString> &explicitError, const QStringList &lines)
{
    if (explicitError && !isGeneric(*explicitError))
        return explicitError;
    if (const auto specific = specificLine(lines))
        return specific;
    return explicitError || lines.isEmpty() ? explicitError : lines.last();
}

bool ShellErrors::isGeneric(const QString &text)
{
    return containsAny(text, {"Fatal error during dump", "Error loading dump", "Fatal error during import"});
}

bool ShellErrors::isConnectionLoss(const QString &text)
{
    return containsAny(
        text, {"Error 2013", "Error 2006", "Lost connection to MySQL server", "server has gone away", "Error 2055"},
        Qt::CaseInsensitive);
}

} // namespace tovra
