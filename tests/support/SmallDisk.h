#pragma once

#include "TovraCore/Platform/ChildProcess.h"

#include <QTemporaryDir>

namespace tovra::test {

/// A file system of its own, as small as asked, for what runs out of room. It is mounted in a mount namespace of
/// its own, which needs no privilege and vanishes with it, and is reached through that namespace's root.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes);

    /// A folder on it.
    const QString &path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    ChildProcess m_holder;
    QString m_path;
};

} // namespace tovra::test
