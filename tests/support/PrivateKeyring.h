#pragma once

#include "TovraCore/Platform/ChildProcess.h"

#include <QTemporaryDir>

namespace tovra::test {

/// A Secret Service of one test's own, on a session bus of its own, for what must not be done to the shared one,
/// such as locking it. It takes a moment to start.
class PrivateKeyring
{
public:
    PrivateKeyring();
    ~PrivateKeyring();
    Q_DISABLE_COPY_MOVE(PrivateKeyring)

    /// What leads a program to this keyring rather than the shared one.
    QString busAddress() const;

    /// Stores the secret as another program would.
    void store(const QString &service, const QString &account, const QString &secret) const;
    /// Locks its collection, as the desktop does after a while or on a locked screen.
    void lock() const;

private:
    ProcessResult tool(const QString &program, const QStringList &arguments, const QByteArray &input = {}) const;

    QTemporaryDir m_folder;
    std::optional<ChildProcess> m_bus, m_keyring;
};

} // namespace tovra::test
