#pragma once

#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Store/ConnectionProfile.h"

#include <stop_token>

namespace tovra {

/// MySQL Shell running one script against the server of a profile. The password reaches it on standard input only.
class ShellProcess
{
public:
    enum class Language { javaScript, python };

    /// Opens the profile's tunnel if it has one and starts the program. Blocks and throws; after a stop request,
    /// TovraError::cancelled.
    ShellProcess(const QString &program, Language language, const QString &script, const ConnectionProfile &profile,
                 const QMap<QString, QString> &environment, std::stop_token stop);

    /// The command line for a script file and the address that leads to the profile's server.
    static QStringList arguments(Language language, const QString &scriptPath, const ConnectionProfile &profile,
                                 const QString &uri, bool hasPassword);

    /// Hands on both output streams until the program ends, and returns its exit code. After a stop request it
    /// interrupts the program and returns nothing at once; when `isStalled` says so, it terminates it and does the
    /// same.
    std::optional<int> read(const ChildProcess::Sink &output, const std::function<bool()> &isStalled = {});
    /// Waits for an interrupted program to end, terminates it after `grace` and kills it after another. Returns the
    /// exit code, 128 plus the signal's number for one that was ended.
    int windDown(const ChildProcess::Sink &output, std::chrono::seconds grace);

    /// Why the password could not be read from the keyring, in which case the program got none.
    const std::optional<QString> &keyringProblem() const { return m_keyringProblem; }

private:
    std::stop_token m_stop;
    Files::ScriptFile m_script;
    std::optional<QString> m_keyringProblem;
    ChildProcess m_process;
};

} // namespace tovra
