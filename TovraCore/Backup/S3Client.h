#pragma once

#include "TovraCore/Backup/ListParser.h"
#include "TovraCore/Platform/HTTP.h"
#include "TovraCore/Store/CloudTarget.h"

namespace tovra {

/// Lists, reads and deletes the objects of one bucket; uploading is left to MySQL Shell. Requests are signed with
/// Signature Version 4 and never retried. Calls block, and any number of threads may make them at once.
class S3Client
{
public:
    /// An answer outside 200 to 299.
    class S3Error : public Error
    {
    public:
        /// `place` names the bucket and its endpoint, as `S3Client::place` does.
        S3Error(int status, const QString &body, const QString &place = {});
        int status() const { return m_status; }

    private:
        int m_status;
    };

    /// An absent secret is read from the keychain. Throws when the target is not fully set up.
    /// After a stop request every call throws TovraError::cancelled.
    explicit S3Client(CloudTarget target, const std::optional<QString> &secret = std::nullopt,
                      std::stop_token stop = {});

    const CloudTarget &target() const { return m_target; }
    /// "The bucket “name” at https://endpoint", with which every failure of a request begins, so that it can't be
    /// taken for the database server's.
    QString place() const;

    /// Proves the endpoint, the keys, the bucket and the right to list under the target's prefix.
    void check() const;
    bool exists(const QString &key) const;
    /// All pages. With a delimiter, deeper keys are folded into `prefixes`.
    S3Listing list(const QString &prefix, const QString &delimiter = {}) const;
    QByteArray get(const QString &key) const;
    void remove(const QString &key) const;
    /// Deletes every object under the prefix, eight at a time, and returns how many. Refuses an empty prefix.
    qsizetype deleteAll(const QString &prefix) const;

private:
    using Query = QMap<QByteArray, QString>;

    QByteArray send(const QByteArray &method, const QString &key, const Query &query = {}) const;
    HTTP::Headers sign(const QByteArray &method, const QByteArray &host, const QByteArray &path,
                       const QByteArray &query) const;

    CloudTarget m_target;
    QUrl m_base;
    QByteArray m_secret;
    std::stop_token m_stop;
};

} // namespace tovra
