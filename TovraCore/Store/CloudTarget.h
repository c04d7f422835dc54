#pragma once

#include "TovraCore/Base/JSON.h"

#include <QMap>
#include <QUrl>

namespace tovra {

/// The S3-compatible bucket of a backup job. The secret key is in the keychain, under the target's id.
struct CloudTarget
{
    enum class Provider { s3, r2, b2, custom };

    static constexpr auto keychainService = "app.tovra.cloud";
    /// What the secret is called in a message that it could not be read.
    static constexpr auto secretKeyName = "cloud secret key";

    QUuid id = QUuid::createUuid();
    Provider provider = Provider::s3;
    QString bucket;
    QString prefix = "tovra";
    QString region;   ///< empty is the provider's default
    QString endpoint; ///< empty is Amazon's own
    QString accessKeyID;

    /// These three use the keychain, so they may block.
    std::optional<QString> secret() const;
    void setSecret(const QString &value) const;
    /// What MySQL Shell needs to reach the bucket. Throws TovraError::preflight when the secret is stored but can't be
    /// read, so that no run goes to the bucket without it. Blocks on the keyring.
    QMap<QString, QString> shellEnvironment() const;

    bool isConfigured() const;
    QString resolvedRegion() const;
    /// The address of the bucket itself.
    std::optional<QUrl> baseURL() const;
    /// The prefix without leading, trailing and doubled slashes.
    QString normalizedPrefix() const;
    /// Where the dumps of the job with that slug lie.
    QString jobPrefix(const QString &slug) const;
    QString displayURL(const QString &key) const;
    QJsonObject shellOptions() const;

    QJsonObject toJSON() const;
    static CloudTarget fromJSON(const JSON::Fields &fields);
    bool operator==(const CloudTarget &) const = default;
};

/// What `enumCase(provider)` tells.
struct CloudProviderCase
{
    CloudTarget::Provider value;
    const char *raw;
    const char *label;
    const char *defaultRegion;
    const char *endpointHint;
};

constexpr auto enumCases(CloudTarget::Provider)
{
    using enum CloudTarget::Provider;
    return std::to_array<CloudProviderCase>({
        {s3, "s3", "Amazon S3", "us-east-1", ""},
        {r2, "r2", "Cloudflare R2", "auto", "https://<account-id>.r2.cloudflarestorage.com"},
        {b2, "b2", "Backblaze B2", "us-west-004", "https://s3.us-west-004.backblazeb2.com"},
        {custom, "custom", "S3-compatible (MinIO, Wasabi, DigitalOcean…)", "us-east-1",
         "https://minio.example.com:9000"},
    });
}

} // namespace tovra
