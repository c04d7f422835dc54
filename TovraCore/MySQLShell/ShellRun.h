#pragma once

#include "TovraCore/MySQLShell/LineCollector.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <QMap>

#include <stop_token>

namespace tovra {

/// One dump, load or import script for MySQL Shell to carry out.
struct ShellRun
{
    struct Result
    {
        bool succeeded = false; ///< it exited with 0 and printed the success marker
        int exitCode = 0;
        std::optional<QString> errorMessage;
        QString logPath;
        std::optional<ImportCounts> importCounts; ///< what an import reported doing
        QStringList skippedGrants;                ///< what a load of accounts passed over
    };

    QString script;
    ConnectionProfile profile;
    QString logName; ///< all output goes to "<logName>.log" in the logs folder, which is replaced
    QMap<QString, QString> environment;

    /// Blocks until the program has ended, and reports progress on the calling thread. A utility that fails is a
    /// result. Throws when the program cannot be started, and TovraError::cancelled after a stop request.
    Result run(std::stop_token stop, const ProgressSink &onProgress) const;
};

} // namespace tovra
