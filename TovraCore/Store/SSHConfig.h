#pragma once

#include "TovraCore/Base/JSON.h"

namespace tovra {

/// How a connection reaches its server through SSH.
struct SSHConfig
{
    enum class Auth { agent, key, password };

    /// Holds the password or the key's passphrase, under the profile's id.
    static constexpr auto keychainService = "app.tovra.ssh";

    bool enabled = false;
    QString host;
    int port = 22;
    QString user;
    Auth auth = Auth::agent;
    QString keyPath; ///< may begin with "~"

    /// "deploy@bastion:2222", without an empty user or the standard port.
    QString summary() const;
    /// Whether the connection goes through a tunnel.
    bool isUsable() const { return enabled && !host.isEmpty(); }

    /// These may wait for the keychain. An empty secret removes the stored one.
    static std::optional<QString> secret(const QUuid &profileID);
    static void setSecret(const QString &secret, const QUuid &profileID);

    QJsonObject toJSON() const;
    static SSHConfig fromJSON(const JSON::Fields &fields);
    bool operator==(const SSHConfig &) const = default;
};

constexpr auto enumCases(SSHConfig::Auth)
{
    using enum SSHConfig::Auth;
    return std::to_array<EnumCase<SSHConfig::Auth>>({
        {agent, "agent", "ssh-agent / ~/.ssh/config"},
        {key, "key", "Private key"},
        {password, "password", "Password"},
    });
}

} // namespace tovra
