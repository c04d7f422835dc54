#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

/// File operations that either complete or throw an Error naming the path. They block.
namespace tovra::Files {

enum class Access {
    standard,        ///< what the umask gives; a replaced file keeps its mode
    owner,           ///< 0600 for a file, 0700 for a folder
    ownerExecutable, ///< 0700
};

QByteArray read(const QString &path);

/// Replaces the file in one step: a reader sees the old content or the new, and a failure leaves the old.
void writeAtomically(const QString &path, QByteArrayView content, Access access = Access::standard);

using Sink = std::function<void(QByteArrayView)>;
/// The same for content that `produce` writes piece by piece. When it throws, the old file stays.
void streamAtomically(const QString &path, const std::function<void(const Sink &)> &produce,
                      Access access = Access::standard);

/// Creates the folder and its parents. `access` applies to the folder itself, if this call made it.
void makeFolder(const QString &path, Access access = Access::standard);

/// Renames what is at `path` to "<path>.damaged-<time>", or a numbered form of that if it is taken.
void setAside(const QString &path);

/// Deletes the file, or the folder with all in it, as far as it can. Links are unlinked and never followed, and an
/// empty path deletes nothing. Returns false instead of throwing.
bool removeTree(const QString &path);

/// An open file descriptor, closed on destruction.
class Descriptor
{
public:
    Descriptor() = default;
    explicit Descriptor(int number) : m_number(number) {}
    Descriptor(Descriptor &&other) noexcept : m_number(std::exchange(other.m_number, -1)) {}
    Descriptor &operator=(Descriptor other) noexcept;
    ~Descriptor();

    int number() const { return m_number; }
    bool isOpen() const { return m_number >= 0; }
    void close() { *this = Descriptor(); }

private:
    int m_number = -1;
};

/// Keeps other threads and processes that lock the same path waiting until it is destroyed.
/// The lock is on "<path>.lock", and ends with the process that held it.
class Lock
{
public:
    explicit Lock(const QString &path);

    /// Whether a thread or process holds the lock on the path now. Never blocks.
    static bool isHeld(const QString &path);

private:
    Descriptor m_file;
};

/// A file in the data folder's "scripts" under a new random name, deleted on destruction.
class ScriptFile
{
public:
    /// In `pattern`, such as "%1.js", %1 stands for a new UUID.
    ScriptFile(const QString &pattern, QByteArrayView content, Access access = Access::owner);
    ~ScriptFile();
    Q_DISABLE_COPY_MOVE(ScriptFile)

    const QString &path() const { return m_path; }

private:
    QString m_path;
};

} // namespace tovra::Files
