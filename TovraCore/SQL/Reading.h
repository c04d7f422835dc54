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
/// run depends on the one, and where a string ends on the other.
std::vector<Reading> possibleReadings(QStringView sql);

} // namespace tovra::SQL
