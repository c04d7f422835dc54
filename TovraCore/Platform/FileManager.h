#pragma once

#include <QString>

namespace tovra::FileManager {

/// Shows the file or folder selected in the desktop's file manager, or else opens the folder that holds it.
/// Returns at once; call it from the main thread.
void reveal(const QString &path);

} // namespace tovra::FileManager
