#pragma once

#include "TovraCore/AI/AIConfig.h"
#include "TovraCore/Platform/HTTP.h"

namespace tovra {

/// One turn of a conversation.
struct AIMessage
{
    enum class Role { user, assistant };

    Role role = Role::user;
    QString text;

    bool operator==(const AIMessage &) const = default;
};

/// Each wire format's requests. Pure. Both builders throw AIError::badURL.
namespace AIRequestBuilder {

/// Asks for a streamed reply.
HTTP::Request request(const AIConfig &config, const std::optional<QString> &key, const QString &system,
                      const std::vector<AIMessage> &messages, int maxTokens);

HTTP::Request modelsRequest(const AIConfig &config, const std::optional<QString> &key);
/// The models that can chat; none when the answer is not understood.
QStringList parseModels(const QByteArray &body, AIWire wire);

} // namespace AIRequestBuilder

} // namespace tovra
