#include "TovraCore/Store/ConnectionProfile.h"

#include <QUrl>

namespace tovra {

namespace {

ConnectionEnvironment environmentColoured(ColorTag color)
{
    for (const EnvironmentCase &environment : enumCases(ConnectionEnvironment())) {
        if (environment.defaultColor == color)
            return environment.value;
    }
    return ConnectionEnvironment::none;
}

} // namespace

QString ConnectionProfile::displayName() const
{
    return name.isEmpty() ? user + '@' + host : name;
}

ColorTag ConnectionProfile::effectiveColor() const
{
    return colorTag == ColorTag::none ? enumCase(environment).defaultColor : colorTag;
}

bool ConnectionProfile::isOnline() const
{
    if (location != ConnectionLocation::automatic)
        return location == ConnectionLocation::online;
    return ssh.isUsable() || !isLocalHost(host);
}

bool ConnectionProfile::isLocalHost(const QString &host)
{
    const QString name = host.toLower();
    if (name.startsWith("172.")) {
        const int block = name.split('.', Qt::SkipEmptyParts).value(1).toInt();
        if (block >= 16 && block <= 31)
            return true;
    }
    return name == "localhost" || name == "::1" || name.endsWith(".local") || name.startsWith("127.")
           || name.startsWith("10.") || name.startsWith("192.168.");
}

QString ConnectionProfile::shellURI(const QString &dialledHost, int dialledPort) const
{
    return "mysql://" + QUrl::toPercentEncoding(user, "!$&'()*+,;=") + '@' + bracketedHost(dialledHost) + ':'
           + QString::number(dialledPort);
}

QJsonObject ConnectionProfile::toJSON() const
{
    return JSON::object({
        {"id", id},
        {"name", name},
        {"host", host},
        {"port", port},
        {"user", user},
        {"defaultSchema", defaultSchema},
        {"tls", tls},
        {"colorTag", colorTag},
        {"environment", environment},
        {"location", location},
        {"safeMode", safeMode},
        {"enabled", enabled},
        {"readOnly", readOnly},
        {"ssh", ssh},
        {"projectID", projectID},
    });
}

ConnectionProfile ConnectionProfile::fromJSON(const JSON::Fields &fields)
{
    ConnectionProfile profile;
    fields.read("id", profile.id);
    fields.readIfPresent("name", profile.name);
    fields.readIfPresent("host", profile.host);
    fields.readIfPresent("port", profile.port);
    fields.readIfPresent("user", profile.user);
    fields.readIfPresent("defaultSchema", profile.defaultSchema);
    fields.readIfPresent("tls", profile.tls);
    fields.readIfPresent("colorTag", profile.colorTag);
    fields.readIfPresent("environment", profile.environment);
    fields.readIfPresent("location", profile.location);
    fields.readIfPresent("safeMode", profile.safeMode);
    fields.readIfPresent("enabled", profile.enabled);
    fields.readIfPresent("readOnly", profile.readOnly);
    fields.readIfPresent("ssh", profile.ssh);
    fields.readIfPresent("projectID", profile.projectID);

    // Before there were environments, the colour said what kind of server it was.
    if (!fields.has("environment"))
        profile.environment = environmentColoured(std::exchange(profile.colorTag, ColorTag::none));
    return profile;
}

} // namespace tovra
