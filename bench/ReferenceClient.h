#pragma once

#include <QStringList>

namespace tovra::bench {

/// Runs the `mariadb` client against the sandbox's server, with its output going to /dev/null. Throws when it fails.
void runReferenceClient(const QStringList &arguments);

/// Runs a shell script in which `$server` holds the options that take a client to the sandbox's server.
void runReferenceScript(const QString &script, const QStringList &arguments);

} // namespace tovra::bench
