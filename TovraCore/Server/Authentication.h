#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

struct st_mysql;

namespace tovra::Authentication {

/// What a login method asks of the connection before it may be used.
enum class Needs {
    nothing,     ///< what it sends is useless to whoever receives it
    tls,         ///< it may send the password itself, which is done only inside TLS
    verifiedTLS, ///< it sends the password itself from the start, so only to a server whose certificate was verified
};

struct Method
{
    const char *plugin;
    Needs needs;
};

/// Every login method the client uses. A server that asks for any other, by its greeting or by a switch, gets nothing.
inline constexpr Method methods[] = {
    {"mysql_native_password", Needs::nothing},    {"client_ed25519", Needs::nothing},
    {"caching_sha2_password", Needs::tls},        {"sha256_password", Needs::tls},
    {"mysql_clear_password", Needs::verifiedTLS}, {"dialog", Needs::verifiedTLS},
};

/// While it lives, the connection logs in only by the methods above, and this thread's handshakes send a password
/// only where the method's needs are met. `verifiesCertificate` says that the handshake cannot succeed unless the
/// server's certificate is verified. Throws Error when the client library can't take the rules.
class Rules
{
public:
    Rules(st_mysql *handle, bool verifiesCertificate);
    ~Rules();
    Q_DISABLE_COPY_MOVE(Rules)
};

/// The sentence for a login that these rules refused, given the connector's error.
std::optional<QString> refusal(unsigned number, const QString &message);

} // namespace tovra::Authentication
