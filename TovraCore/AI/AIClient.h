#pragma once

#include "TovraCore/AI/AIError.h"
#include "TovraCore/AI/AIRequestBuilder.h"

/// Talks to the configured provider, whether or not the assistant is switched on. The calls block, and throw
/// AIError, HTTP::TransportError, or TovraError::cancelled promptly after a stop.
namespace tovra::AIClient {

using PieceSink = std::function<void(const QString &)>;

/// Hands on the reply piece by piece as it arrives, on the calling thread.
void stream(const AIConfig &config, const QString &system, const std::vector<AIMessage> &messages,
            const PieceSink &onPiece, std::stop_token stop = {});

QStringList listModels(const AIConfig &config, std::stop_token stop = {});

/// For a local server, the configuration with a model that is installed. Any other is returned as it is.
AIConfig resolveLocal(AIConfig config, std::stop_token stop = {});
/// The wanted model, another size of it, one made for code, or any; nothing when none is installed.
std::optional<QString> bestLocalMatch(const QString &wanted, const QStringList &installed);

} // namespace tovra::AIClient
