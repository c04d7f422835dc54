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

/// Tells a run that has gone quiet for too long: no output, and nothing more written since the last look.
class StallWatch
{
public:
    using Clock = std::chrono::steady_clock;

    StallWatch(std::chrono::seconds limit, std::function<std::optional<qint64>()> writtenBytes)
        : m_limit(limit), m_writtenBytes(std::move(writtenBytes))
    {}

    void heard() { m_lastSign = Clock::now(); }

    /// Output is a sign of life unless it only repeats the line before, as a progress display does while the
    /// server it waits on is frozen.
    void heard(QByteArrayView chunk)
    {
        for (const char byte : chunk) {
            if (byte != '\n' && byte != '\r') {
                m_line += byte;
            } else if (!m_line.isEmpty()) {
                if (m_line != m_lastLine)
                    heard();
                m_lastLine = std::exchange(m_line, {});
            }
        }
        // A line that has not ended yet is news once it leaves the one before.
        if (!m_lastLine.startsWith(m_line) || m_line.size() > longestLine)
            heard();
        if (m_line.size() > longestLine)
            m_lastLine = std::exchange(m_line, {});
    }

    bool isStalled()
    {
        if (Clock::now() - m_lastSign < m_limit)
            return false;
        const std::optional<qint64> written = m_writtenBytes ? m_writtenBytes() : std::nullopt;
        if (written && written != std::exchange(m_lastWritten, written)) {
            heard();
            return false;
        }
        return true;
    }

private:
    std::chrono::seconds m_limit;
    std::function<std::optional<qint64>()> m_writtenBytes;
    Clock::time_point m_lastSign = Clock::now();
    std::optional<qint64> m_lastWritten;
    static constexpr qsizetype longestLine = 4096;
    QByteArray m_line, m_lastLine;
};

} // namespace

QString ShellRun::stalledMessage(std::chrono::seconds limit)
{
    return "MySQL Shell showed no progress and wrote nothing for " + shortDuration(double(limit.count()))
           + ", so the run was stopped. The server or the storage may have stopped answering.";
}

ShellRun::Result ShellRun::run(std::stop_token stop, const ProgressSink &onProgress) const
{
    const QString program = MySQLShell::locate();
    TovraPaths::ensure();
    QFile log(TovraPaths::logs() + '/' + logName + ".log");
    if (!log.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw Error("Couldn't write " + log.fileName() + ": " + log.errorString());

    const std::chrono::seconds stallLimit(std::max(1, Settings::shared().get(MySQLShell::stallLimitSetting)));
    StallWatch watch(stallLimit, writtenBytes);
    LineCollector collector(onProgress);
    const auto take = [&](QByteArrayView chunk) {
        watch.heard(chunk);
        // A log that cannot be written is no reason to give up the run.
        log.write(chunk.data(), chunk.size());
        collector.feed(chunk);
    };
    ShellProcess shell(program, ShellProcess::Language::javaScript, script, profile, environment, stop);
    std::optional<int> exitCode = shell.read(take, [&] { return watch.isStalled(); });
    const bool stalled = !exitCode && !stop.stop_requested();
    if (!exitCode) {
        exitCode = shell.windDown(take, stopGrace);
        if (!stalled)
            throw TovraError::cancelled();
    }
    collector.flush();

    const bool succeeded = !stalled && *exitCode == 0 && collector.sawOK();
    std::optional<QString> error = succeeded ? std::nullopt : collector.errorMessage();
    if (stalled)
        error = stalledMessage(stallLimit) + (error ? ' ' + *error : QString());
    if (!succeeded && shell.keyringProblem()) {
        error = Keychain::unreadablePassword(*shell.keyringProblem()) + (error ? ' ' + *error : QString());
    }
    return {succeeded, *exitCode, error, log.fileName(), collector.importCounts(), collector.skippedGrants()};
}

} // namespace tovra
