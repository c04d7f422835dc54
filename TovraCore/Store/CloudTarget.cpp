#include "TovraCore/Store/CloudTarget.h"

#include "TovraCore/Platform/Keychain.h"

namespace tovra {

std::optional<QString> CloudTarget::secret() const
{
    return Keychain::password(keychainService, uuidText(id));
}

void CloudTarget::setSecret(const QString &value) const
{
    Keychain::setPassword(value, keychainService, uuidText(id));
}

QMap<QString, QString> CloudTarget::shellEnvironment() const
{
    return {{"AWS_ACCESS_KEY_ID", accessKeyID},
            {"AWS_SECRET_ACCESS_KEY", Keychain::loginSecret(keychainService, uuidText(id), secretKeyName).password},
            {"AWS_REGION", resolvedRegion()}};
}

bool CloudTarget::isConfigured() const
{
    return !bucket.isEmpty() && !accessKeyID.isEmpty() && (provider == Provider::s3 || !endpoint.isEmpty());
}

QString CloudTarget::resolvedRegion() const
{
    return region.isEmpty() ? enumCase(provider).defaultRegion : region;
}

std::optional<QUrl> CloudTarget::baseURL() const
{
    QUrl url;
    if (provider == Provider::s3 && endpoint.isEmpty()) {
        // Set as a host, so that a "/" or "@" in the bucket cannot lead to another one.
        url.setScheme("https");
        url.setHost(bucket + ".s3." + resolvedRegion() + ".amazonaws.com");
    } else {
        url.setUrl((endpoint.endsWith('/') ? endpoint : endpoint + '/') + bucket, QUrl::StrictMode);
    }
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QString CloudTarget::normalizedPrefix() const
{
    return prefix.split('/', Qt::SkipEmptyParts).join('/');
}

QString CloudTarget::jobPrefix(const QString &slug) const
{
    const QString folder = normalizedPrefix();
    return folder.isEmpty() ? slug : folder + '/' + slug;
}

QString CloudTarget::displayURL(const QString &key) const
{
    return "s3://" + bucket + '/' + key;
}

QJsonObject CloudTarget::shellOptions() const
{
    QJsonObject options{{"s3BucketName", bucket}, {"s3Region", resolvedRegion()}};
    if (!endpoint.isEmpty())
        options.insert("s3EndpointOverride", endpoint);
    return options;
}

QJsonObject CloudTarget::toJSON() const
{
    return JSON::object({
        {"id", id},
        {"provider", provider},
        {"bucket", bucket},
        {"prefix", prefix},
        {"region", region},
        {"endpoint", endpoint},
        {"accessKeyID", accessKeyID},
    });
}

CloudTarget CloudTarget::fromJSON(const JSON::Fields &fields)
{
    CloudTarget target;
    fields.read("id", target.id);
    fields.read("provider", target.provider);
    fields.read("bucket", target.bucket);
    fields.read("prefix", target.prefix);
    fields.read("region", target.region);
    fields.read("endpoint", target.endpoint);
    fields.read("accessKeyID", target.accessKeyID);
    return target;
}

} // namespace tovra
