#include "TovraCore/Platform/Files.h"

#include "TovraCore/Base/Error.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovra::Files {

QByteArray read(const QString &path)
{
    QFile file(path);
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (file.error() != QFile::NoError)
        throw Error("Couldn't read " + path + ": " + file.errorString());
    return content;
}

void writeAtomically(const QString &path, QByteArrayView content, Access access)
{
    streamAtomically(
        path, [&](const Sink &write) { write(content); }, access);
}

void streamAtomically(const QString &path, const std::function<void(const Sink &)> &produce, Access access)
{
    QSaveFile file(path);
    const auto require = [&](bool succeeded) {
        if (!succeeded)
            throw Error("Couldn't write " + path + ": " + file.errorString());
    };
    require(file.open(QIODevice::WriteOnly));
    require(access == Access::standard || fchmod(file.handle(), access == Access::owner ? 0600 : 0700) == 0);
    produce([&](QByteArrayView piece) { require(file.write(piece.data(), piece.size()) == piece.size()); });
    require(file.flush() && file.commit());
}

void makeFolder(const QString &path, Access access)
{
    const QFileInfo folder(QDir::cleanPath(path));
    if (folder.isDir())
        return;
    if (!path.isEmpty())
        makeFolder(folder.absolutePath());
    if (mkdir(QFile::encodeName(path), access == Access::standard ? 0777 : 0700) == 0)
        return;
    const int reason = errno;
    if (!QFileInfo(path).isDir())
        throw systemError("Couldn't create " + path, reason);
}

void setAside(const QString &path)
{
    const QString stem = path + ".damaged-" + isoTime(QDateTime::currentDateTimeUtc()).replace(':', '-');
    QString name = stem;
    for (int counter = 2; QFileInfo::exists(name); ++counter)
        name = stem + '-' + QString::number(counter);
    if (rename(QFile::encodeName(path), QFile::encodeName(name)) != 0) {
        const int reason = errno;
        throw systemError("Couldn't set the damaged file " + path + " aside", reason);
    }
}

bool removeTree(const QString &path)
{
    std::error_code failure;
    // Cleaned, since a trailing slash would lead through a link.
    std::filesystem::remove_all(QFile::encodeName(QDir::cleanPath(path)).constData(), failure);
    return !path.isEmpty() && !failure;
}

Descriptor &Descriptor::operator=(Descriptor other) noexcept
{
    std::swap(m_number, other.m_number);
    return *this;
}

Descriptor::~Descriptor()
{
    if (isOpen())
        ::close(m_number);
}

Lock::Lock(const QString &path) : m_file(open(QFile::encodeName(path + ".lock"), O_CREAT | O_RDWR | O_CLOEXEC, 0600))
{
    while (!m_file.isOpen() || flock(m_file.number(), LOCK_EX) != 0) {
        if (const int reason = errno; reason != EINTR || !m_file.isOpen())
            throw systemError("Couldn't lock " + path, reason);
    }
}

bool Lock::isHeld(const QString &path)
{
    // A descriptor of its own conflicts with every other holder, threads of this process included.
    const Descriptor file(open(QFile::encodeName(path + ".lock"), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen() || flock(file.number(), LOCK_EX | LOCK_NB) == 0)
        return false;
    return errno == EWOULDBLOCK;
}

ScriptFile::ScriptFile(const QString &pattern, QByteArrayView content, Access access)
    : m_path(TovraPaths::scripts() + '/' + pattern.arg(uuidText(QUuid::createUuid())))
{
    TovraPaths::ensure();
    writeAtomically(m_path, content, access);
}

ScriptFile::~ScriptFile()
{
    QFile::remove(m_path);
}

} // namespace tovra::Files
