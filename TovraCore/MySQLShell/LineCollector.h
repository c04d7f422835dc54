#pragma once

#include "TovraCore/MySQLShell/ShellProgress.h"

#include <QStringList>

namespace tovra {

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

private:
    void handle(const QString &line);

    ProgressSink m_onProgress;
    QByteArray m_buffer;
    ProgressParser m_parser;
    QStringList m_lastErrorLines;
    std::optional<QString> m_explicitError;
    bool m_sawOK = false;
};

namespace ShellErrors {

/// The script's own message, unless that is a mere summary and one of the lines (oldest first) gives the cause.
std::optional<QString> best(const std::optional<QString> &explicitError, const QStringList &lines);
bool isGeneric(const QString &text);
bool isConnectionLoss(const QString &text);

} // namespace ShellErrors

} // namespace tovra
