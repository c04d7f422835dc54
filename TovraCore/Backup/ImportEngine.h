#pragma once

#include "TovraCore/Backup/RunContext.h"
#include "TovraCore/MySQLShell/ShellScript.h"
#include "TovraCore/Store/ConnectionProfile.h"

namespace tovra::ImportEngine {

/// Loads the file into its table. Blocks and never throws; the record, which is also in the history, tells the
/// outcome.
RunRecord run(const TableImport &import, const ConnectionProfile &profile, const RunContext &context = {});

/// "Import <file> → <table>"
QString title(const TableImport &import);

} // namespace tovra::ImportEngine
