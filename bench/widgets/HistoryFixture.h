#pragma once

#include "TovraCore/Store/QueryHistory.h"

namespace tovra::bench {

/// A dump's extended INSERT of about that many characters, on one line.
QString longInsert(qsizetype characters, int table);

/// A full history of one connection, the latest first, whose newest entries are the long statements.
QueryHistory::Entries fullHistory(const QUuid &connection, const QStringList &longStatements = {});

} // namespace tovra::bench
