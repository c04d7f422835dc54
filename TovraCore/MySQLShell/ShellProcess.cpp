#include "TovraCore/MySQLShell/ShellProcess.h"

#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Server/ServerCertificate.h"

#include <csignal>

namespace tovra {

using namespace std::chrono_literals;

namespace {

QString sslMode(const ConnectionProfile &profile)
{
    using enum ConnectionProfile::TLSMode;
    if (profile.tls != verifyIdentity)
        return profile.tls == disabled ? "DISABLED" : "PREFERRED";
    // The near end of a tunnel is not the name on the certificate, which is checked before MySQL Shell starts.
    return profile.ssh.isUsable() ? "VERIFY_CA" : "VERIFY_IDENTITY";
}

Command command(const QString &program, ShellProcess::Language language, const QString &scriptPath,
                const ConnectionProfile &profile, const QMap<QString, QString> &environment, std::stop_token stop,
                std::optional<QString> &keyringProblem)
{
    // Before any tunnel or login, so that an unreadable password costs the server nothing.
    const auto [password, problem] = Keychain::loginSecret(profile.id);
    keyringProblem = problem;
    const auto [host, port] = endpoint(profile, std::nullopt, stop);
    // MySQL Shell can check only the authority behind the certificate that the tunnel's far end presents. That the
    // certificate is also the one for the profile's host is checked here, before it has the password.
    if (profile.tls == ConnectionProfile::TLSMode::verifyIdentity && profile.ssh.isUsable())
        ServerCertificate::verifiedFingerprint(port, profile.host, 15s);
    if (stop.stop_requested())
        throw TovraError::cancelled();
    Command command{
        .program = program,
        .arguments =
            ShellProcess::arguments(language, scriptPath, profile, profile.shellURI(host, port), !password.isEmpty()),
        .environment = {{"MYSQLSH_TERM_COLOR_MODE", "nocolor"}},
        .input = password.isEmpty() ? QByteArray() : password.toUtf8() + '\n',
        .mergeErrors = true,
    };
    command.environment.insert(environment);
    return command;
}

} // namespace

ShellProcess::ShellProcess(const QString &program, Language language, const QString &script,
                           const ConnectionProfile &profile, const QMap<QString, QString> &environment,
                           std::stop_token stop)
    : m_stop(stop), m_script(language == Language::python ? "%1.py" : "%1.js", script.toUtf8()),
      m_process(command(program, language, m_script.path(), profile, environment, stop, m_keyringProblem))
{}

QStringList ShellProcess::arguments(Language language, const QString &scriptPath, const ConnectionProfile &profile,
                                    const QString &uri, bool hasPassword)
{
    QStringList list{"--uri", uri, language == Language::python ? "--py" : "--js", "--quiet-start=2",
                     "--save-passwords=never"};
    if (language == Language::javaScript)
        list << "--log-level=4";
    return list << "--ssl-mode=" + sslMode(profile) << (hasPassword ? "--passwords-from-stdin" : "--no-password")
                << "--file" << scriptPath;
}

std::optional<int> ShellProcess::read(const ChildProcess::Sink &output, const std::function<bool()> &isStalled)
{
    constexpr auto lookEvery = 1s;
    auto nextLook = std::chrono::steady_clock::now() + lookEvery;
    std::optional<int> exitCode;
    while (!exitCode && !m_stop.stop_requested()) {
        exitCode = m_process.readFor(0ms, output);
        if (exitCode || !isStalled || std::chrono::steady_clock::now() < nextLook)
            continue;
        nextLook = std::chrono::steady_clock::now() + lookEvery;
        if (isStalled()) {
            // A program that is waiting for an answer that never comes cannot finish its chunks either.
            m_process.terminate();
            return std::nullopt;
        }
    }
    if (!m_stop.stop_requested())
        return exitCode;
    m_process.interrupt();
    return std::nullopt;
}

int ShellProcess::windDown(const ChildProcess::Sink &output, std::chrono::seconds grace)
{
    if (const auto code = m_process.readFor(grace, output))
        return *code;
    m_process.terminate();
    if (const auto code = m_process.readFor(grace, output))
        return *code;
    m_process.kill();
    return m_process.readFor(grace, output).value_or(128 + SIGKILL);
}

} // namespace tovra
