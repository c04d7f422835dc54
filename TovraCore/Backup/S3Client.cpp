#include "TovraCore/Backup/S3Client.h"

#include "TovraCore/Platform/Keychain.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <atomic>
#include <future>

namespace tovra {

namespace {

constexpr size_t parallelDeletions = 8;

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QString errorDetail(const QString &body)
{
    return ListParser::tag("Message", body)
        .value_or(ListParser::tag("Code", body).value_or(firstCharacters(body, 200)));
}

} // namespace

S3Client::S3Error::S3Error(int status, const QString &body, const QString &place)
    : Error((place.isEmpty() ? QString("Cloud storage") : place) + " said " + QString::number(status) + ": "
            + errorDetail(body)),
      m_status(status)
{}

S3Client::S3Client(CloudTarget target, const std::optional<QString> &secret, std::stop_token stop)
    : m_target(std::move(target)), m_base(m_target.baseURL().value_or(QUrl())), m_stop(std::move(stop))
{
    if (!m_target.isConfigured() || m_base.isEmpty())
        throw TovraError::preflight("Cloud storage isn't fully set up (bucket, keys and endpoint).");
    try {
        m_secret = (secret ? secret : Keychain::readPassword(CloudTarget::keychainService, uuidText(m_target.id)))
                       .value_or(QString())
                       .toUtf8();
    } catch (const Error &error) {
        throw TovraError::preflight(Keychain::unreadablePassword(error.message(), CloudTarget::secretKeyName));
    }
    if (m_secret.isEmpty())
        throw TovraError::preflight("The cloud secret key is missing. Enter it in the backup job.");
}

QString S3Client::place() const
{
    const QString endpoint =
        m_base.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    return "The bucket “" + m_target.bucket + "” at " + endpoint;
}

void S3Client::check() const
{
    send("GET", {}, {{"list-type", "2"}, {"max-keys", "1"}, {"prefix", m_target.normalizedPrefix()}});
}

bool S3Client::exists(const QString &key) const
{
    try {
        send("HEAD", key);
        return true;
    } catch (const S3Error &error) {
        if (error.status() != 404)
            throw;
        return false;
    }
}

S3Listing S3Client::list(const QString &prefix, const QString &delimiter) const
{
    Query query{{"list-type", "2"}, {"prefix", prefix}};
    if (!delimiter.isEmpty())
        query["delimiter"] = delimiter;

    S3Listing all;
    for (;;) {
        const auto [page, nextToken] = ListParser::parse(send("GET", {}, query));
        all.objects.insert(all.objects.end(), page.objects.begin(), page.objects.end());
        all.prefixes += page.prefixes;
        if (!nextToken)
            return all;
        query["continuation-token"] = *nextToken;
    }
}

QByteArray S3Client::get(const QString &key) const
{
    return send("GET", key);
}

void S3Client::remove(const QString &key) const
{
    send("DELETE", key);
}

qsizetype S3Client::deleteAll(const QString &prefix) const
{
    if (prefix.count('/') == prefix.size())
        throw TovraError::preflight("Refusing to empty the whole bucket.");

    const std::vector<S3Object> objects = list(prefix).objects;
    std::atomic<size_t> next = 0;
    const auto work = [&] {
        try {
            for (size_t index = next++; index < objects.size(); index = next++)
                remove(objects[index].key);
        } catch (...) {
            next = objects.size();
            throw;
        }
    };
    std::vector<std::future<void>> workers;
    while (workers.size() < std::min(parallelDeletions, objects.size()))
        workers.push_back(std::async(std::launch::async, work));
    for (std::future<void> &worker : workers)
        worker.get();
    return qsizetype(objects.size());
}

QByteArray S3Client::send(const QByteArray &method, const QString &key, const Query &query) const
{
    const QByteArray host = m_base.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8();
    const QByteArray path = QUrl::toPercentEncoding(m_base.path() + '/' + key, "/");
    QByteArrayList pairs;
    for (const auto &[name, value] : query.asKeyValueRange())
        pairs << name + '=' + QUrl::toPercentEncoding(value);
    const QByteArray queryText = pairs.join('&');

    const QByteArray url = m_base.scheme().toUtf8() + "://" + host + path + (pairs.isEmpty() ? "" : "?") + queryText;
    HTTP::Response response;
    try {
        response = HTTP::send({.method = method, .url = url, .headers = sign(method, host, path, queryText)}, m_stop);
    } catch (const HTTP::TransportError &error) {
        throw HTTP::TransportError(error.kind(), place() + " couldn't be reached: " + error.message());
    }
    if (!response.isSuccess())
        throw S3Error(response.status, QString::fromUtf8(response.body), place());
    return response.body;
}

HTTP::Headers S3Client::sign(const QByteArray &method, const QByteArray &host, const QByteArray &path,
                             const QByteArray &query) const
{
    const QByteArray time = QDateTime::currentDateTimeUtc().toString("yyyyMMdd'T'HHmmss'Z'").toUtf8();
    const QByteArray noPayload = sha256({});
    // Host is set here since the HTTP layer would leave out a standard port that the signature covers.
    HTTP::Headers headers{{"host", host}, {"x-amz-content-sha256", noPayload}, {"x-amz-date", time}};
    QByteArray canonicalHeaders;
    QByteArrayList names;
    for (const auto &[name, value] : headers) {
        canonicalHeaders += name + ':' + value + '\n';
        names << name;
    }
    const QByteArrayList request{method, path, query, canonicalHeaders, names.join(';'), noPayload};

    const QByteArrayList scope{time.left(8), m_target.resolvedRegion().toUtf8(), "s3", "aws4_request"};
    const QByteArray key = std::accumulate(scope.begin(), scope.end(), QByteArray("AWS4" + m_secret), hmac);
    const QByteArrayList toSign{"AWS4-HMAC-SHA256", time, scope.join('/'), sha256(request.join('\n'))};
    headers.emplace_back("Authorization", "AWS4-HMAC-SHA256 Credential=" + m_target.accessKeyID.toUtf8() + '/'
                                              + scope.join('/') + ", SignedHeaders=" + names.join(';')
                                              + ", Signature=" + hmac(key, toSign.join('\n')).toHex());
    return headers;
}

} // namespace tovra
