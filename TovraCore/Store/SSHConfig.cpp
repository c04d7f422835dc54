#include "TovraCore/Store/SSHConfig.h"

#include "TovraCore/Platform/Keychain.h"

namespace tovra {

QString SSHConfig::summary() const
{
    return (user.isEmpty() ? QString() : user + '@') + host + (port == 22 ? QString() : ':' + QString::number(port));
}

std::optional<QString> SSHConfig::secret(const QUuid &profileID)
{
    return Keychain::password(keychainService, uuidText(profileID));
}

void SSHConfig::setSecret(const QString &secret, const QUuid &profileID)
{
    Keychain::setPassword(secret, keychainService, uuidText(profileID));
}

QJsonObject SSHConfig::toJSON() const
{
    return JSON::object(
        {{"enabled", enabled}, {"host", host}, {"port", port}, {"user", user}, {"auth", auth}, {"keyPath", keyPath}});
}

SSHConfig SSHConfig::fromJSON(const JSON::Fields &fields)
{
    SSHConfig ssh;
    fields.readIfPresent("enabled", ssh.enabled);
    fields.readIfPresent("host", ssh.host);
    fields.readIfPresent("port", ssh.port);
    fields.readIfPresent("user", ssh.user);
    fields.readIfPresent("auth", ssh.auth);
    fields.readIfPresent("keyPath", ssh.keyPath);
    return ssh;
}

} // namespace tovra
