#pragma once

#include <QString>

#include <chrono>

namespace tovra::ServerCertificate {

/// Shakes hands with the server behind a loopback port, sending no credentials, and returns the fingerprint that
/// pins its certificate. Throws ServerError unless the system trusts that certificate for `host`. Blocks.
QByteArray verifiedFingerprint(int localPort, const QString &host, std::chrono::seconds timeout);

} // namespace tovra::ServerCertificate
