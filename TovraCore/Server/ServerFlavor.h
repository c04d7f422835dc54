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
    bool operator==(const ServerFlavor &) const = default;
};

} // namespace tovra
