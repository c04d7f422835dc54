#include "TovraCore/Server/ServerFlavor.h"

namespace tovra {

ServerFlavor ServerFlavor::parse(const QString &versionText)
{
    const bool isMariaDB = versionText.contains("mariadb", Qt::CaseInsensitive);
    // MariaDB 10 greets with this in front of its version, for the sake of old replicas.
    const QString decoy = "5.5.5-";
    const bool hasDecoy = isMariaDB && versionText.startsWith(decoy);
    return {isMariaDB, QVersionNumber::fromString(hasDecoy ? versionText.mid(decoy.size()) : versionText)};
}

} // namespace tovra
