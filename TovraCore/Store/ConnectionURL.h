#pragma once

#include "TovraCore/Store/ConnectionProfile.h"

namespace tovra {

/// What "mysql://user:password@host:3306/database?ssl-mode=…" says. All but the host may be left out.
struct ConnectionURL
{
    QString host;
    int port = 3306;
    std::optional<QString> user;
    std::optional<QString> password;
    QString database;
    std::optional<ConnectionProfile::TLSMode> tls;
    /// The URL asks for TLS without a check of the certificate. Since only a verified connection never falls back to
    /// plain text, `tls` verifies.
    bool tlsRaised = false;

    /// Throws an Error that says what is wrong without quoting the text, which may hold a password.
    static ConnectionURL parse(const QString &text);

    bool operator==(const ConnectionURL &) const = default;
};

} // namespace tovra
