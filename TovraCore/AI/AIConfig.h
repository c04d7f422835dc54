#pragma once

#include "TovraCore/AI/AIProvider.h"
#include "TovraCore/Base/JSON.h"

namespace tovra {

/// The assistant's settings. `AIConfig{provider}` has that provider's defaults, and `AIConfig{}` is a new user's.
struct AIConfig
{
    AIProvider provider = AIProvider::ollama;
    QString model = enumCase(provider).defaultModel;
    QString baseURL = enumCase(provider).defaultBaseURL;
    bool enabled = true;

    /// Nothing when none is stored or it is damaged.
    static std::optional<AIConfig> load();
    void save() const;

    QJsonObject toJSON() const;
    static AIConfig fromJSON(const JSON::Fields &fields);
    bool operator==(const AIConfig &) const = default;
};

/// One API key for each provider. These may wait for the keychain.
namespace AIKeys {

inline constexpr auto keychainService = "app.tovra.ai";

/// Nothing when no key is stored, or when the keyring can't be asked at all. Throws TovraError::preflight, saying
/// why, when a key is stored and can't be read, as when the keyring is locked.
std::optional<QString> key(AIProvider provider);
/// An empty key removes the stored one. Throws TovraError::keychain.
void setKey(const QString &key, AIProvider provider);

} // namespace AIKeys

} // namespace tovra
