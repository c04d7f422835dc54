#pragma once

#include <QStringList>

namespace tovra::bench {

/// Runs the `mariadb` client against the sandbox's server, with its output going to /dev/null. Throws when it fails.
void runReferenceClient(const QStringList &arguments);

} // namespace tovra::bench
