#pragma once

#include "TovraCore/SQL/Scanner.h"

#include <limits>

namespace tovra::SQL {

/// One statement as a server reads it: no trivia, and the content of the code comments that it runs.
/// The tokens point into the statement's text.
using Reading = std::vector<SQLScanner::Token>;

/// The reading of a server in the default SQL mode that runs every code comment, up to its first `wordLimit` words.
Reading usualReading(QStringView sql, qsizetype wordLimit = std::numeric_limits<qsizetype>::max());

/// The usual reading, and then every other that some server version or SQL mode could accept. Which code comments
/// run depends on the one, and where a string ends on the other. Each version that the code comments name can give
/// another reading, so a statement that names more than `maxVersions` gives none: no dump and no person writes one,
/// and the caller takes its most cautious answer. Linear in the length of the statement.
std::optional<std::vector<Reading>> possibleReadings(QStringView sql);

constexpr qsizetype maxVersions = 8;

} // namespace tovra::SQL
