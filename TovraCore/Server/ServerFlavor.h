#pragma once

#include <QString>
#include <QVersionNumber>

namespace tovra {

/// Which server answers.
struct ServerFlavor
{
    bool isMariaDB = false;
    QVersionNumber version;

    /// From the text of @@version, such as "10.11.6-MariaDB-0+deb12u1".
    static ServerFlavor parse(const QString &versionText);
    /// What SET GLOBAL takes: MariaDB knows no SYSTEM_VARIABLES_ADMIN, and MySQL 8 takes it in place of SUPER.
    QString setGlobalPrivilege() const { return isMariaDB ? "SUPER" : "SYSTEM_VARIABLES_ADMIN or SUPER"; }
    bool operator==(const ServerFlavor &) const = default;
};

} // namespace tovra
