#pragma once

#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Store/CloudTarget.h"

#include <QTemporaryDir>

namespace tovra::test {

/// An empty S3 bucket on a loopback port, which checks every signature with an independent implementation.
class TestBucket
{
public:
    TestBucket();
    ~TestBucket();

    /// Reaches the bucket, with its secret in the keychain.
    const CloudTarget &target() const { return m_target; }
    const QString &secret() const { return m_secret; }

    /// Sorted.
    QStringList keys() const;
    void put(const QString &key, const QByteArray &content);

    /// "METHOD key" of each request that was accepted, oldest first. A listing has no key.
    QStringList requests() const;
    /// From now on, a request whose "METHOD key" matches the regular expression fails with 503.
    void refuse(const QString &pattern);

private:
    QTemporaryDir m_folder;
    CloudTarget m_target;
    QString m_secret;
    ChildProcess m_server;
};

} // namespace tovra::test
