#pragma once

#include <QString>

namespace tovra::Executable {

/// False for a file that cannot be read, and for a program built for another processor or operating system.
/// A script, or any format that is not known here, gets the benefit of the doubt.
bool canRun(const QString &path);

} // namespace tovra::Executable
