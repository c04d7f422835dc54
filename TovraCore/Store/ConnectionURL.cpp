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

std::optional<ConnectionProfile::TLSMode> tlsMode(const QString &query)
{
    using enum ConnectionProfile::TLSMode;
    for (const auto &[key, value] : QUrlQuery(query.toLower()).queryItems()) {
        if (key == "ssl-mode" || key == "sslmode")
            return value == "disabled" ? disabled : value.startsWith("verify") ? verifyIdentity : preferred;
    }
    return std::nullopt;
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

    ConnectionURL url{.database = decoded(match.captured(3)), .tls = tlsMode(match.captured(4))};
    readAddress(match.captured(2), url);
    const QString login = match.captured(1);
    if (const QString user = login.section(':', 0, 0); !user.isEmpty())
        url.user = decoded(user);
    if (login.contains(':'))
        url.password = decoded(login.section(':', 1));
    return url;
}

} // namespace tovra
