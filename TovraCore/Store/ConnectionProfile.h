#pragma once

#include "TovraCore/Store/SSHConfig.h"

namespace tovra {

enum class ColorTag { none, green, teal, blue, purple, pink, red, orange, yellow, gray };

constexpr auto enumCases(ColorTag)
{
    using enum ColorTag;
    return std::to_array<EnumCase<ColorTag>>({
        {none, "none", "Automatic"},
        {green, "green", "Green"},
        {teal, "teal", "Teal"},
        {blue, "blue", "Blue"},
        {purple, "purple", "Purple"},
        {pink, "pink", "Pink"},
        {red, "red", "Red"},
        {orange, "orange", "Orange"},
        {yellow, "yellow", "Yellow"},
        {gray, "gray", "Gray"},
    });
}

enum class ConnectionEnvironment { none, local, development, testing, staging, production };

/// What `enumCase(environment)` tells.
struct EnvironmentCase
{
    ConnectionEnvironment value;
    const char *raw;
    const char *label;
    const char *shortLabel;
    const char *symbol;
    ColorTag defaultColor;
};

constexpr auto enumCases(ConnectionEnvironment)
{
    using enum ConnectionEnvironment;
    return std::to_array<EnvironmentCase>({
        {none, "none", "Not set", "", "circle.dashed", ColorTag::none},
        {local, "local", "Local", "LOCAL", "laptopcomputer", ColorTag::green},
        {development, "development", "Development", "DEV", "hammer", ColorTag::blue},
        {testing, "testing", "Testing", "TEST", "checkmark.seal", ColorTag::purple},
        {staging, "staging", "Staging", "STAGING", "theatermasks", ColorTag::orange},
        {production, "production", "Production", "PROD", "exclamationmark.shield", ColorTag::red},
    });
}

enum class ConnectionLocation { automatic, local, online };

constexpr auto enumCases(ConnectionLocation)
{
    using enum ConnectionLocation;
    return std::to_array<EnumCase<ConnectionLocation>>(
        {{automatic, "auto", "Auto"}, {local, "local", "Local"}, {online, "online", "Online"}});
}

/// A saved connection. Its secrets are in the keychain, under its id. A new one is blank, with a fresh id.
struct ConnectionProfile
{
    enum class TLSMode { disabled, preferred, verifyIdentity };

    QUuid id = QUuid::createUuid();
    QString name;
    QString host = "127.0.0.1"; ///< an IPv6 address stands without brackets
    int port = 3306;
    QString user = "root";
    QString defaultSchema;
    TLSMode tls = TLSMode::preferred;
    ColorTag colorTag = ColorTag::none;
    ConnectionEnvironment environment = ConnectionEnvironment::none;
    ConnectionLocation location = ConnectionLocation::automatic;
    bool safeMode = true;
    bool enabled = true;
    bool readOnly = false;
    SSHConfig ssh;
    std::optional<QUuid> projectID;

    /// The name, or "user@host" without one.
    QString displayName() const;
    /// The chosen colour, or else the environment's.
    ColorTag effectiveColor() const;
    bool isOnline() const;
    /// Whether the host is this machine or on a private network.
    static bool isLocalHost(const QString &host);

    /// The address for MySQL Shell. It never holds the password.
    QString shellURI() const { return shellURI(host, port); }
    QString shellURI(const QString &dialledHost, int dialledPort) const;

    QJsonObject toJSON() const;
    /// Every key but the id may be missing.
    static ConnectionProfile fromJSON(const JSON::Fields &fields);
    bool operator==(const ConnectionProfile &) const = default;
};

constexpr auto enumCases(ConnectionProfile::TLSMode)
{
    using enum ConnectionProfile::TLSMode;
    return std::to_array<EnumCase<ConnectionProfile::TLSMode>>({
        {disabled, "disabled", "Off"},
        {preferred, "preferred", "Preferred"},
        {verifyIdentity, "verifyIdentity", "Verify certificate"},
    });
}

} // namespace tovra
