#pragma once

#include "TovraCore/Server/ServerFlavor.h"

namespace tovra {

/// What a server's account statements accept. The defaults are those of a current MySQL.
struct UserAdminCapabilities
{
    bool isMariaDB = false;
    bool roles = true;
    bool comment = true;
    bool accountLock = true;
    bool passwordExpiry = true;
    QString defaultPlugin = "caching_sha2_password";

    static UserAdminCapabilities forServer(const ServerFlavor &flavor);
    /// From the text of VERSION(). Every text gives a value.
    static UserAdminCapabilities forVersion(const QString &version) { return forServer(ServerFlavor::parse(version)); }

    bool operator==(const UserAdminCapabilities &) const = default;
};

} // namespace tovra
