#pragma once

#include <QString>

namespace tovra::test {

/// A file of the checkout, such as "tools/mariadb-server".
QString sourcePath(const QString &relative);
/// A file of the build folder, such as "bin/tovra-cli".
QString buildPath(const QString &relative);

/// A variable that tools/sandbox exports. Throws outside the sandbox.
QString sandboxVariable(const char *name);

} // namespace tovra::test
