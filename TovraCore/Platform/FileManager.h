#pragma once

#include <QString>

#include <functional>

namespace tovra::FileManager {

/// Shows the file or folder selected in the desktop's file manager, or else opens the folder that holds it.
/// Returns at once; call it from the main thread.
void reveal(const QString &path);

/// Has the desktop open a file, a folder or a web address in the program it chooses for it. Returns at once; when no
/// program takes it, `failed` is called later, on the main thread, with the desktop's reason in words.
void open(const QString &pathOrAddress, std::function<void(const QString &why)> failed);

} // namespace tovra::FileManager
