#include "TovraCore/MySQLShell/ShellRun.h"

#include "TovraCore/MySQLShell/LineCollector.h"
#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/MySQLShell/ShellProcess.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QFile>

namespace tovra {

namespace {

/// An interrupted utility finishes the chunks it is working on.
constexpr std::chrono::seconds stopGrace(15);

} // namespace

ShellRun::Result ShellRun::run(std::stop_token stop, const ProgressSink &onProgress) const
{
    const QString program = MySQLShell::locate();
    TovraPaths::ensure();
    QFile log(TovraPaths::logs() + '/' + logName + ".log");
    if (!log.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error("Couldn't write " + log.fileName() + ": " + log.errorString());

    LineCollector collector(onProgress);
    const auto take = [&](QByteArrayView chunk) {
        // A log that cannot be written is no reason to give up the run.
        log.write(chunk.data(), chunk.size());
        collector.feed(chunk);
    };
    ShellProcess shell(program, ShellProcess::Language::javaScript, script, profile, environment, stop);
    const std::optional<int> exitCode = shell.read(take);
    if (!exitCode) {
        shell.windDown(take, stopGrace);
        throw TovraError::cancelled();
    }
    collector.flush();

    const bool succeeded = *exitCode == 0 && collector.sawOK();
    std::optional<QString> error = succeeded ? std::nullopt : collector.errorMessage();
    if (!succeeded && shell.keyringProblem()) {
        error = Keychain::unreadablePassword(*shell.keyringProblem()) + (error ? ' ' + *error : QString());
    }
    return {succeeded, *exitCode, error, log.fileName(), collector.importCounts(), collector.skippedGrants()};
}

} // namespace tovra
