#pragma once

#include <QString>

namespace tovra::SQLFormatter {

/// Lays out every statement with one clause to a line and keywords in upper case, and ends it with its delimiter.
/// Never changes what the script means, and keeps its comments and DELIMITER lines. Pure, and safe on any thread.
QString format(const QString &script, bool backslashEscapes = true);

} // namespace tovra::SQLFormatter
