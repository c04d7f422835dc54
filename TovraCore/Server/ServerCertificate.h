#pragma once

#include <QString>

#include <chrono>

namespace tovra::ServerCertificate {

/// Shakes hands with the server behind a loopback port, sending no credentials, and returns the fingerprint that
/// pins its certificate. Throws ServerError unless the system trusts that certificate for `host`. Blocks.
QByteArray verifiedFingerprint(int localPort, const QString &host, std::chrono::seconds timeout);

/// While it lives, the handshakes of this thread tell the server which host is meant, unless that is an address.
/// Hosted services choose certificate and database by that name, and the connector has no option to send it.
class NameIndication
{
public:
    explicit NameIndication(const QString &host);
    ~NameIndication();
    Q_DISABLE_COPY_MOVE(NameIndication)
};

} // namespace tovra::ServerCertificate
