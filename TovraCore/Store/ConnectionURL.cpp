#include "TovraCore/Store/ConnectionURL.h"

#include "TovraCore/Base/Error.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

namespace tovra {

namespace {

QString decoded(const QString &part)
{
    static const QRegularExpression strayPercent("%(?![0-9A-Fa-f]{2})");
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(QByteArray::fromPercentEncoding(part.toUtf8()));
    if (part.contains(strayPercent) || utf8.hasError() || text.contains(QChar::Null))
        throw Error("The URL's percent-encoding is broken. Write a % that stands for itself as %25.");
    return text;
}

void readAddress(const QString &address, ConnectionURL &url)
{
    static const QRegularExpression form(R"(^(?:\[([^\[\]\s]*:[^\[\]\s]*)\]|([^\[\]:,\s]*))(?::([^:]*))?$)");
    const QRegularExpressionMatch match = form.match(address);
    if (!match.hasMatch())
        throw Error("The URL's host isn't valid. An IPv6 address goes in brackets, as in [::1]:3306.");
    url.host = decoded(match.captured(1) + match.captured(2));
    if (url.host.isEmpty())
        throw Error("The URL names no host.");

    if (const QString port = match.captured(3); !port.isEmpty())
        url.port = port.toUShort();
    if (url.port == 0)
        throw Error("The URL's port must be a number from 1 to 65535.");
}

/// What the ssl-mode values of the MySQL clients and of libpq ask for. Whatever demands TLS can't fall back to plain
/// text here only when the certificate is verified too.
struct AskedTLS
{
    const char *value;
    ConnectionProfile::TLSMode mode;
    bool raised = false;
};

constexpr AskedTLS askedTLS[] = {
    {"disabled", ConnectionProfile::TLSMode::disabled},
    {"disable", ConnectionProfile::TLSMode::disabled},
    {"preferred", ConnectionProfile::TLSMode::preferred},
    {"prefer", ConnectionProfile::TLSMode::preferred},
    {"allow", ConnectionProfile::TLSMode::preferred},
    {"required", ConnectionProfile::TLSMode::verifyIdentity, true},
    {"require", ConnectionProfile::TLSMode::verifyIdentity, true},
    {"verify_ca", ConnectionProfile::TLSMode::verifyIdentity, true},
    {"verify-ca", ConnectionProfile::TLSMode::verifyIdentity, true},
    {"verify_identity", ConnectionProfile::TLSMode::verifyIdentity},
    {"verify-identity", ConnectionProfile::TLSMode::verifyIdentity},
    {"verify-full", ConnectionProfile::TLSMode::verifyIdentity},
};

void readTLS(const QString &query, ConnectionURL &url)
{
    for (const auto &[key, value] : QUrlQuery(query.toLower()).queryItems(QUrl::FullyDecoded)) {
        if (key != "ssl-mode" && key != "sslmode" && key != "ssl_mode")
            continue;
        const auto known = std::ranges::find_if(askedTLS, [&](const AskedTLS &asked) { return value == asked.value; });
        if (known == std::end(askedTLS))
            throw Error("The URL's ssl-mode must be DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY.");
        url.tls = known->mode;
        url.tlsRaised = known->raised;
    }
}

} // namespace

ConnectionURL ConnectionURL::parse(const QString &text)
{
    static const QRegularExpression form(R"(^(?:mysql|mariadb)://(?:([^/?#]*)@)?([^/?#]*)(?:/([^?#]*))?(?:\?([^#]*))?)",
                                         QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = text.trimmed();
    const QRegularExpressionMatch match = form.match(trimmed);
    if (!match.hasMatch())
        throw Error("A connection URL starts with mysql://, as in mysql://user:password@host:3306/database.");
    // Guessing where such a password ends could send a piece of it off as a host name.
    if (trimmed.indexOf('@', match.capturedEnd(2)) >= 0)
        throw Error("The URL is ambiguous. In a password, write / as %2F, ? as %3F and # as %23.");

    ConnectionURL url{.database = decoded(match.captured(3))};
    readTLS(match.captured(4), url);
    readAddress(match.captured(2), url);
    const QString login = match.captured(1);
    if (const QString user = login.section(':', 0, 0); !user.isEmpty())
        url.user = decoded(user);
    if (login.contains(':'))
        url.password = decoded(login.section(':', 1));
    return url;
}

} // namespace tovra
