#include "TovraCore/Backup/Alerts.h"

#include "TovraCore/Base/NativeText.h"
#include "TovraCore/Platform/HTTP.h"
#include "TovraCore/Platform/Notifier.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

namespace tovra::Alerts {

using Status = RunRecord::Status;

namespace {

QString title(const RunRecord &record, const QString &jobName)
{
    return nativeText(record.status == Status::succeeded ? "✅ Backup finished: " : "🔴 Backup failed: ") + jobName;
}

QString body(const RunRecord &record)
{
    QStringList lines{record.path};
    if (record.bytes)
        lines << byteCount(*record.bytes);
    if (record.message)
        lines << *record.message;
    return lines.join('\n');
}

/// Outside text in a chat message, such as a job's name or a server's error, as plain text: no mention that pings a
/// channel, no link and no formatting.
QString plain(Flavor flavor, QString text)
{
    static const QRegularExpression mentions(R"(@(everyone|here|channel)\b)",
                                             QRegularExpression::CaseInsensitiveOption);
    // A zero-width space keeps the word from being read as a mention.
    text.replace(mentions, QStringLiteral(u"@\u200B\\1"));
    if (flavor == Flavor::slack)
        return text.replace('&', "&amp;").replace('<', "&lt;").replace('>', "&gt;");
    if (flavor == Flavor::discord) {
        QString escaped;
        for (const QChar character : std::as_const(text)) {
            if (QStringView(u"\\*_~`|<>[]#").contains(character))
                escaped += '\\';
            escaped += character;
        }
        return escaped;
    }
    return text;
}

/// The percent-encoded text with its escapes in lower case, as some servers write them.
QByteArray withLowerEscapes(QByteArray encoded)
{
    for (qsizetype at = encoded.indexOf('%'); at >= 0 && at + 2 < encoded.size(); at = encoded.indexOf('%', at + 1)) {
        encoded[at + 1] = char(std::tolower(encoded[at + 1]));
        encoded[at + 2] = char(std::tolower(encoded[at + 2]));
    }
    return encoded;
}

/// The longest stretch of `text` from `start` that stands somewhere in one of `secrets`.
qsizetype quotedLength(QByteArrayView text, qsizetype start, const QByteArrayList &secrets)
{
    qsizetype longest = 0;
    for (const QByteArray &secret : secrets) {
        for (qsizetype from = 0; from + longest < secret.size(); ++from) {
            qsizetype length = 0;
            while (start + length < text.size() && from + length < secret.size()
                   && text[start + length] == secret[from + length])
                ++length;
            longest = std::max(longest, length);
        }
    }
    return longest;
}

/// Servers like to quote the path they were asked for, or a piece of it, and that is the secret part of the address.
/// Each of the path's segments, the query's values and the account is masked as well as the whole, in every spelling,
/// and so is any long enough stretch of them, such as the start or the end of a token.
QByteArray withoutAddress(QByteArray answer, const QUrl &url)
{
    // Shorter pieces, such as "api" or "v1", are no secret, and masking them would garble the answer.
    constexpr qsizetype shortestSecret = 4;
    // A stretch this long of a piece is taken for a quote of it.
    constexpr qsizetype shortestQuote = 8;
    // More than is ever shown of an answer.
    constexpr qsizetype longestAnswer = 4096;
    QByteArrayList secrets;
    for (const auto form : {QUrl::FullyEncoded, QUrl::FullyDecoded}) {
        const QString path = url.path(form), query = url.query(form);
        QStringList parts{path.mid(1), query, url.userName(form), url.password(form), url.fragment(form)};
        parts += path.split('/');
        for (const QString &pair : query.split('&'))
            parts += pair.section('=', 1);
        for (const QString &part : std::as_const(parts)) {
            const QByteArray bytes = part.toUtf8();
            const QByteArray encoded = QUrl::toPercentEncoding(QUrl::fromPercentEncoding(bytes));
            secrets << bytes << QByteArray(bytes).replace('/', "\\/") << encoded << withLowerEscapes(encoded);
        }
    }
    std::ranges::sort(secrets, std::greater(), &QByteArray::size);

    QByteArray masked;
    answer.truncate(longestAnswer);
    for (qsizetype start = 0; start < answer.size();) {
        const qsizetype length = quotedLength(answer, start, secrets);
        if (length >= shortestQuote) {
            masked += "…";
            start += length;
        } else {
            masked += answer[start++];
        }
    }
    for (const QByteArray &secret : std::as_const(secrets)) {
        if (secret.size() >= shortestSecret)
            masked.replace(secret, "…");
    }
    return masked;
}

void postWebhook(const QString &address, const QJsonObject &payload, std::stop_token stop)
{
    const QUrl url(address);
    const bool isLoopback = url.host() == "localhost" || url.host() == "127.0.0.1";
    if (!url.isValid() || (url.scheme() != "https" && !isLoopback))
        throw TovraError::preflight("Webhook URL must start with https://");

    HTTP::Response response;
    try {
        response = HTTP::send({.method = "POST",
                               .url = url.toEncoded(),
                               .headers = {{"Content-Type", "application/json"}},
                               .body = JSON::compact(payload),
                               .idleTimeout = std::chrono::seconds(15)},
                              stop);
    } catch (const HTTP::TransportError &error) {
        // The transfer library's words may quote what it was given, too.
        throw HTTP::TransportError(error.kind(), QString::fromUtf8(withoutAddress(error.message().toUtf8(), url)));
    }
    if (!response.isSuccess())
        throw TovraError::preflight("HTTP " + QString::number(response.status) + ": "
                                    + QString::fromUtf8(withoutAddress(response.body, url).left(200)));
}

} // namespace

Flavor flavor(const QString &webhookURL)
{
    static const QRegularExpression discordPath(R"(\A/api/(v\d+/)?webhooks/)");
    const QUrl url(webhookURL.trimmed());
    const QString host = url.host().toLower();
    if (url.scheme() != "https")
        return Flavor::generic;
    if (host == "hooks.slack.com")
        return Flavor::slack;
    const bool isDiscord = host == "discordapp.com" || host == "discord.com" || host.endsWith(".discord.com");
    if (isDiscord && discordPath.match(url.path()).hasMatch())
        return Flavor::discord;
    return Flavor::generic;
}

QJsonObject payload(Flavor flavor, const RunRecord &record, const QString &jobName, bool isTest)
{
    if (flavor == Flavor::slack)
        return {{"text", '*' + title(record, plain(flavor, jobName)) + "*\n" + plain(flavor, body(record))}};
    if (flavor == Flavor::discord)
        return {{"content", "**" + title(record, plain(flavor, jobName)) + "**\n" + plain(flavor, body(record))}};
    QJsonObject fields = JSON::object({
        {"event", QString(record.status == Status::succeeded ? "backup.succeeded" : "backup.failed")},
        {"job", jobName},
        {"status", record.status},
        {"title", title(record, jobName)},
        {"text", body(record)},
        {"path", record.path},
        {"startedAt", record.startedAt},
        {"host", QSysInfo::machineHostName()},
        {"scheduled", record.scheduled},
        {"finishedAt", record.finishedAt},
        {"bytes", record.bytes},
        {"message", record.message},
    });
    if (isTest)
        fields["test"] = true;
    return fields;
}

std::optional<QString> backupFinished(const RunRecord &record, const QString &jobName, const AlertSettings &settings)
{
    const bool isNews = record.status == Status::failed || (record.status == Status::succeeded && settings.onSuccess);
    if (isNews && (record.scheduled || settings.manualRuns))
        return send(record, jobName, settings);
    return std::nullopt;
}

std::optional<QString> backupFinished(const RunRecord &record, const QString &jobName)
{
    QStringList problems;
    AlertSettings settings;
    try {
        settings = AlertSettings::loadExisting();
    } catch (const Error &error) {
        problems << "The alert settings could not be read, so only the default alerts were sent: " + error.message();
    }
    if (const auto failure = backupFinished(record, jobName, settings))
        problems << "The alert could not be sent. " + *failure;
    return problems.isEmpty() ? std::nullopt : std::optional(problems.join(' '));
}

namespace {

struct Delivery
{
    bool notified = true;
    std::optional<QString> webhookError;
};

Delivery deliver(const RunRecord &record, const QString &jobName, const AlertSettings &settings, bool isTest,
                 std::stop_token stop)
{
    Delivery delivery;
    if (settings.macNotification)
        delivery.notified =
            Notifier::post(title(record, jobName), firstCharacters(record.message.value_or(record.path), 240));

    const QString address = settings.webhookURL.trimmed();
    try {
        if (!address.isEmpty())
            postWebhook(address, payload(flavor(address), record, jobName, isTest), stop);
    } catch (const Error &error) {
        delivery.webhookError = "Webhook: " + error.message();
    }
    return delivery;
}

} // namespace

std::optional<QString> send(const RunRecord &record, const QString &jobName, const AlertSettings &settings,
                            std::stop_token stop)
{
    return deliver(record, jobName, settings, false, std::move(stop)).webhookError;
}

std::optional<QString> sendTest(const AlertSettings &settings, std::stop_token stop)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const RunRecord record{.id = QUuid::createUuid(),
                           .kind = RunRecord::Kind::backup,
                           .connectionID = QUuid::createUuid(),
                           .title = "Test",
                           .path = "~/MySQL Backups/example",
                           .startedAt = now,
                           .finishedAt = now,
                           .status = Status::failed,
                           .message = "This is a test alert from Tovra.",
                           .scheduled = true};
    const Delivery delivery = deliver(record, "Test alert", settings, true, std::move(stop));
    QStringList problems;
    if (!delivery.notified)
        problems << "No notification service";
    if (delivery.webhookError)
        problems << *delivery.webhookError;
    return problems.isEmpty() ? std::nullopt : std::optional(problems.join(" · "));
}

} // namespace tovra::Alerts
