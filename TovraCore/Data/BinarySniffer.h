#pragma once

#include <QString>

#include <optional>

/// Names the kind of file that a value holds, from its first bytes.
namespace tovra::BinarySniffer {

/// "PNG image", or "Binary data" for anything unknown.
QString describeBytes(QByteArrayView bytes);
/// The same for a display text; nothing unless it starts with "0x".
std::optional<QString> describe(const QString &hexValue);

} // namespace tovra::BinarySniffer
