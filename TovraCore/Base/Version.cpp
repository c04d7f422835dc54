#include "TovraCore/Base/Version.h"

namespace tovra {

QString productVersion()
{
    return TOVRA_VERSION;
}

} // namespace tovra
