#pragma once

#include "TovraCore/AI/AIProvider.h"

#include <QJsonValue>
#include <QStringList>

namespace tovra {

/// Reads one streamed reply. It never fails: what it does not understand adds nothing.
class AIStreamParser
{
public:
    explicit AIStreamParser(AIWire wire) : m_wire(wire) {}

    /// Takes the next bytes, cut anywhere, and returns the pieces of text in the lines they complete.
    /// Nothing is read after an error.
    QStringList feed(QByteArrayView bytes);
    /// The same for a last line that has no line end.
    QStringList finish() { return feed("\n"); }

    /// The text that one line adds to the reply.
    std::optional<QString> consume(const QByteArray &line);

    const std::optional<QString> &stopReason() const { return m_stopReason; }
    /// A failure or refusal that the server reported inside the stream.
    const std::optional<QString> &error() const { return m_error; }

private:
    std::optional<QString> anthropicEvent(const QJsonValue &event);
    std::optional<QString> compatibleEvent(const QJsonValue &event);

    AIWire m_wire;
    QByteArray m_line;
    std::optional<QString> m_stopReason;
    std::optional<QString> m_error;
};

} // namespace tovra
