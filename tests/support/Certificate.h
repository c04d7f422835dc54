#pragma once

#include <QString>

namespace tovra::test {

/// Writes a new key and its self-signed certificate, for names such as "DNS:localhost,IP:127.0.0.1", into one file
/// in the folder, and returns its path. Servers take it as their certificate and key, and clients as what they trust.
QString throwAwayCertificate(const QString &folder, const QString &names = "DNS:localhost");

} // namespace tovra::test
