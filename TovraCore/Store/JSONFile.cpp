#include "TovraCore/Store/JSONFile.h"

#include <QHash>

#include <mutex>
#include <sys/stat.h>

namespace tovra::WholeFiles {

namespace {

struct Known
{
    std::mutex mutex;
    QHash<QString, Signature> files;
};

Known &known()
{
    static Known known;
    return known;
}

} // namespace

std::optional<Signature> signature(const QString &path)
{
    struct stat status = {};
    if (stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // An atomic write puts another file in place, and a write in place changes its times.
    const auto nanoseconds = [](const timespec &time) { return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec; };
    return Signature{.file = qint64(status.st_ino),
                     .size = qint64(status.st_size),
                     .modified = nanoseconds(status.st_mtim),
                     .changed = nanoseconds(status.st_ctim)};
}

void remember(const QString &path, const std::optional<Signature> &signature)
{
    if (!signature)
        return;
    const std::scoped_lock lock(known().mutex);
    known().files.insert(path, *signature);
}

bool isKnown(const QString &path)
{
    const std::optional<Signature> now = signature(path);
    const std::scoped_lock lock(known().mutex);
    const auto found = known().files.constFind(path);
    return now && found != known().files.cend() && *found == *now;
}

} // namespace tovra::WholeFiles
