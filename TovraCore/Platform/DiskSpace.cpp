#include "TovraCore/Platform/DiskSpace.h"

#include <QDirIterator>

#include <sys/statvfs.h>

namespace tovra::DiskSpace {

qint64 size(const QString &folder)
{
    qint64 bytes = 0;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext())
        bytes += files.nextFileInfo().size();
    return bytes;
}

std::optional<qint64> available(const QString &path)
{
    // Some network file systems answer with zeros.
    struct statvfs volume = {};
    if (statvfs(QFile::encodeName(path), &volume) != 0 || volume.f_blocks == 0)
        return std::nullopt;
    return qint64(volume.f_bavail * volume.f_frsize);
}

} // namespace tovra::DiskSpace
