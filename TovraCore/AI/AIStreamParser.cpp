#include "TovraCore/AI/AIStreamParser.h"

#include "TovraCore/Base/JSON.h"

#include <QJsonDocument>

namespace tovra {

namespace {

std::optional<QString> string(const QJsonValue &value)
{
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

std::optional<QString> geminiEvent(const QJsonValue &event)
{
    QString text;
    for (const QJsonValue part : event["candidates"][0]["content"]["parts"].toArray()) {
        if (!part["thought"].toBool())
            text += part["text"].toString();
    }
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

} // namespace

QStringList AIStreamParser::feed(QByteArrayView bytes)
{
    QStringList pieces;
    for (const char byte : bytes) {
        if (m_error)
            break;
        if (byte != '\n' && byte != '\r')
            m_line += byte;
        else if (const auto piece = consume(std::exchange(m_line, {})))
            pieces << *piece;
    }
    return pieces;
}

std::optional<QString> AIStreamParser::consume(const QByteArray &line)
{
    const QByteArray prefix = "data:";
    if (!line.startsWith(prefix))
        return std::nullopt;
    const QJsonValue event = QJsonDocument::fromJson(line.mid(prefix.size())).object();
    if (const QJsonValue failure = event["error"]; failure.isObject()) {
        m_error = string(failure["message"]).value_or(JSON::compact(failure));
        return std::nullopt;
    }
    if (m_wire == AIWire::anthropic)
        return anthropicEvent(event);
    return m_wire == AIWire::gemini ? geminiEvent(event) : compatibleEvent(event);
}

std::optional<QString> AIStreamParser::anthropicEvent(const QJsonValue &event)
{
    const QJsonValue delta = event["delta"];
    if (event["type"] == "content_block_delta" && delta["type"] == "text_delta")
        return string(delta["text"]);
    if (event["type"] == "message_delta") {
        m_stopReason = string(delta["stop_reason"]);
        if (m_stopReason == "refusal")
            m_error = delta["stop_details"]["explanation"].toString();
    }
    return std::nullopt;
}

std::optional<QString> AIStreamParser::compatibleEvent(const QJsonValue &event)
{
    const QJsonValue choice = event["choices"][0];
    if (const auto reason = string(choice["finish_reason"]))
        m_stopReason = reason;
    return string(choice["delta"]["content"]);
}

} // namespace tovra
