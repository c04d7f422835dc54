#include "TovraCore/MySQLShell/MySQLShell.h"

#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/Executable.h"

#include <QFileInfo>

namespace tovra::MySQLShell {

QStringList candidates()
{
    return {"/opt/homebrew/bin/mysqlsh", "/usr/local/bin/mysqlsh", "/usr/local/mysql-shell/bin/mysqlsh",
            "/Applications/MySQL Shell.app/Contents/MacOS/mysqlsh", "/usr/bin/mysqlsh"};
}

QString locate()
{
    const QStringList chosen{Settings::shared().get(pathSetting), qEnvironmentVariable("TOVRA_MYSQLSH")};
    QStringList rejected;
    for (const QString &path : chosen + candidates()) {
        const QFileInfo file(path);
        if (!file.isFile() || !file.isExecutable())
            continue;
        if (Executable::canRun(path))
            return file.canonicalFilePath();
        rejected << file.canonicalFilePath();
    }
    throw rejected.isEmpty() ? TovraError::shellNotFound() : TovraError::shellWrongArchitecture(rejected.first());
}

std::optional<QString> version()
{
    try {
        const QByteArray text =
            runProcess({.program = locate(), .arguments = {"--version"}, .mergeErrors = true}).output;
        return text.isValidUtf8() ? QString::fromUtf8(text).trimmed() : QString();
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace tovra::MySQLShell
