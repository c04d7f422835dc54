#include "tests/support/Paths.h"

#include "TovraCore/Base/Error.h"

namespace tovra::test {

QString sourcePath(const QString &relative)
{
    return TOVRA_SOURCE_DIR "/" + relative;
}

QString buildPath(const QString &relative)
{
    return TOVRA_BINARY_DIR "/" + relative;
}

QString sandboxVariable(const char *name)
{
    if (qEnvironmentVariableIsEmpty(name))
        throw Error(QString(name) + " is not set. Run this through tools/sandbox.");
    return qEnvironmentVariable(name);
}

} // namespace tovra::test
