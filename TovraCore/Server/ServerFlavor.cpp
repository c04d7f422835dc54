#include "TovraCore/Server/ServerFlavor.h"

namespace tovra {

ServerFlavor ServerFlavor::parse(const QString &versionText)
{
    const bool isMariaDB = versionText.contains("mariadb", Qt::CaseInsensitive);
    // MariaDB 10 greets with this in front of its version, for the sake of old replicas.
    const QString decoy = "5.5.5-";
    const bool hasDecoy = isMariaDB && versionText.startsWith(decoy);
    const qsizetype start =
        hasDecoy ? decoy.size()
                 : std::ranges::find_if(versionText, [](QChar c) { return c.isDigit(); }) - versionText.begin();
    return {isMariaDB, QVersionNumber::fromString(versionText.mid(start))};
}

} // namespace tovra
