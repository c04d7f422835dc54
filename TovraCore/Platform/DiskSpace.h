#pragma once

#include <QString>

#include <optional>

/// These block and never throw.
namespace tovra::DiskSpace {

/// The bytes of all files under the folder, hidden ones included.
qint64 size(const QString &folder);

/// What the user may still write to the volume that holds the path; nothing when it doesn't say.
std::optional<qint64> available(const QString &path);

} // namespace tovra::DiskSpace
