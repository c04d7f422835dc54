#pragma once

#include <QString>

namespace tovra::SQL {

/// Where the statement at the start of the text ends, read as the server reads a stored program: at the first
/// semicolon outside its BEGIN … END, CASE … END, IF … END IF and loop blocks; the text's size when there is none.
/// Strings, quoted names and comments hold no block. Pure.
qsizetype compoundEnd(const QString &sql, bool backslashEscapes = true);

} // namespace tovra::SQL
