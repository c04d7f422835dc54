#include "TovraCore/AI/AIConfig.h"

#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/Settings.h"

namespace tovra {

namespace {

constexpr auto settingName = "ai.config";

} // namespace

std::optional<AIConfig> AIConfig::load()
{
    const QJsonValue stored = Settings::shared().value(settingName);
    if (stored.isUndefined() || stored.isNull())
        return std::nullopt;
    try {
        return JSON::decode<AIConfig>(stored);
    } catch (const JSON::DecodingError &) {
        return std::nullopt;
    }
}

void AIConfig::save() const
{
    Settings::shared().setValue(settingName, toJSON());
}

QJsonObject AIConfig::toJSON() const
{
    return JSON::object({{"provider", provider}, {"model", model}, {"baseURL", baseURL}, {"enabled", enabled}});
}

AIConfig AIConfig::fromJSON(const JSON::Fields &fields)
{
    AIConfig config;
    fields.read("provider", config.provider);
    fields.read("model", config.model);
    fields.read("baseURL", config.baseURL);
    fields.read("enabled", config.enabled);
    return config;
}

std::optional<QString> AIKeys::key(AIProvider provider)
{
    QString key = Keychain::loginSecret(keychainService, rawValue(provider), "API key").password;
    return key.isEmpty() ? std::nullopt : std::optional(std::move(key));
}

void AIKeys::setKey(const QString &key, AIProvider provider)
{
    Keychain::setPassword(key, keychainService, rawValue(provider));
}

} // namespace tovra
