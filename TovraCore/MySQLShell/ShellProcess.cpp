#include "TovraCore/MySQLShell/ShellProcess.h"

#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Server/ServerCertificate.h"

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
    const auto [host, port] = endpoint(profile, std::nullopt, stop);
    // MySQL Shell can check only the authority behind the certificate that the tunnel's far end presents. That the
    // certificate is also the one for the profile's host is checked here, before it has the password.
    if (profile.tls == ConnectionProfile::TLSMode::verifyIdentity && profile.ssh.isUsable())
        ServerCertificate::verifiedFingerprint(port, profile.host, 15s);
    QString password;
    try {
        password = Keychain::readPassword(profile.id).value_or(QString());
    } catch (const Error &error) {
        // The account may need no password, so the server has the last word.
        keyringProblem = error.message();
    }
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

std::optional<int> ShellProcess::read(const ChildProcess::Sink &output)
{
    std::optional<int> exitCode;
    while (!exitCode && !m_stop.stop_requested())
        exitCode = m_process.readFor(0ms, output);
    if (!m_stop.stop_requested())
        return exitCode;
    m_process.interrupt();
    return std::nullopt;
}

void ShellProcess::windDown(const ChildProcess::Sink &output, std::chrono::seconds grace)
{
    if (m_process.readFor(grace, output))
        return;
    m_process.terminate();
    m_process.readFor(grace, output);
}

} // namespace tovra
