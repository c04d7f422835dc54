#pragma once

#include "TovraCore/MySQLShell/LineCollector.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <QMap>

#include <functional>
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
    /// How many bytes the run has written where it writes, such as the dump's folder; nothing when that can't be told.
    /// Asked only after a silence, so it may take its time.
    std::function<std::optional<qint64>()> writtenBytes;

    /// Blocks until the program has ended, and reports progress on the calling thread. A utility that fails is a
    /// result, and so is one that printed and wrote nothing for `MySQLShell::stallLimitSetting`: it is then ended.
    /// Throws when the program cannot be started, and TovraError::cancelled after a stop request.
    Result run(std::stop_token stop, const ProgressSink &onProgress) const;

    /// The error of a run that was ended for its silence.
    static QString stalledMessage(std::chrono::seconds limit);
};

} // namespace tovra
