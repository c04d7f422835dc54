#include "Tovra/Model/SystemInfo.h"

#include "TovraCore/Base/BuildInfo.h"
#include "TovraCore/Platform/SystemDescription.h"

#include <QSysInfo>

namespace tovra {

SystemInfo SystemInfo::current(AppModel &app)
{
    // Read once: the files do not change while the program runs.
    static const QString system = [] {
        const QString described = SystemDescription::system();
        return described.isEmpty() ? QSysInfo::prettyProductName() : described;
    }();
    static const QString processor = [] {
        const QString named = SystemDescription::processor();
        return named.isEmpty() ? QSysInfo::currentCpuArchitecture() : named;
    }();
    const ConnectionSession *session = app.activeSession();
    const bool connected = session && session->state() == ConnectionSession::State::connected;
    return {.version = BuildInfo::version(),
            .build = BuildInfo::build(),
            .commit = BuildInfo::commit(),
            .buildDate = BuildInfo::date(),
            .system = system,
            .processor = processor,
            .shell = app.shellStatus(),
            .ai = app.ai(),
            .serverVersion = connected ? session->serverVersion() : QString()};
}

QString SystemInfo::text() const
{
    QString first = "Tovra " + version + " (build " + build;
    if (commit)
        first += ", " + *commit;
    first += ')';
    if (buildDate)
        first += ", built " + *buildDate;

    using enum AppModel::ShellStatus::State;
    QString shellText = "Checking…";
    if (shell.state == ready) {
        shellText = QString(shell.text).remove("/usr/local/mysql-shell/bin/mysqlsh");
        while (!shellText.isEmpty() && (shellText.front() == ' ' || shellText.front() == '\t'))
            shellText.remove(0, 1);
        while (!shellText.isEmpty() && (shellText.back() == ' ' || shellText.back() == '\t'))
            shellText.chop(1);
    } else if (shell.state == missing) {
        shellText = "Not installed";
    }

    QStringList lines{
        first,
        system + " · " + processor,
        "MySQL Shell: " + shellText,
        "AI: " + (ai.enabled ? QString(label(ai.provider)) + " · " + ai.model : QString("Off")),
    };
    if (!serverVersion.isEmpty())
        lines << "Server: " + serverVersion;
    return lines.join('\n');
}

} // namespace tovra
