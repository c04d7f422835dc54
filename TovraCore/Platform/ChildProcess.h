#pragma once

#include "TovraCore/Platform/Files.h"

#include <QMap>
#include <QStringList>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace tovra {

struct Command
{
    QString program; ///< a path, or a name to find in $PATH
    QStringList arguments;
    QMap<QString, QString> environment; ///< laid over our own
    QByteArray input;                   ///< written to standard input, which is then closed
    bool mergeErrors = false;           ///< standard error joins standard output
};

/// A running program. It needs no event loop, may outlive the thread that started it, and never outlives this
/// process. One thread at a time reads; any thread may ask for the exit code or send a signal.
class ChildProcess
{
public:
    using Sink = std::function<void(QByteArrayView)>;

    /// Throws when the program cannot be started.
    explicit ChildProcess(const Command &command);
    /// Terminates a program that still runs, and kills it a second later.
    ~ChildProcess();
    Q_DISABLE_COPY_MOVE(ChildProcess)

    /// Hands on the output that arrives within `duration`. Returns early, with the exit code, once the program
    /// has ended and all it wrote was handed on.
    std::optional<int> readFor(std::chrono::milliseconds duration, const Sink &output = {}, const Sink &errors = {});

    /// Nothing while it runs. A program ended by a signal has 128 plus the signal's number.
    std::optional<int> exitCode();
    bool isRunning() { return !exitCode(); }
    qint64 id() const { return m_id; }

    /// These do nothing once the program has ended.
    void interrupt();
    void terminate();
    void kill();

private:
    void sendSignal(int number);
    bool exchange(int timeoutMilliseconds, const Sink &output, const Sink &errors);

    std::mutex m_mutex;
    int m_id = 0;
    std::optional<int> m_exitCode;
    QByteArray m_pendingInput;
    Files::Descriptor m_input, m_output, m_errors;
};

struct ProcessResult
{
    int exitCode = 0;
    QByteArray output;
    QByteArray errors;
};

/// Runs the program to its end. Throws when it cannot be started or takes longer than `timeout`.
ProcessResult runProcess(const Command &command, std::chrono::seconds timeout = std::chrono::seconds(60));

} // namespace tovra
