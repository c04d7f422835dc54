#pragma once

#include <QString>

namespace tovra {

/// One of our own texts as it reads on this system: "⌘S" becomes "Ctrl+S", and the names of the file
/// manager, the secret store and the package manager become the local ones.
/// Never pass user data through it: convert the text first, then fill it in.
QString nativeText(const QString &text);
/// Where MySQL Shell is to be had for this system, as the build was told.
QString shellDownloadAddress();

} // namespace tovra
