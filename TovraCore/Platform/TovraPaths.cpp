#include "TovraCore/Platform/TovraPaths.h"

#include "TovraCore/Platform/Files.h"

#include <QDir>
#include <QStandardPaths>

namespace tovra::TovraPaths {

const QString &root()
{
    static const QString path =
        isOverridden() ? QDir(qEnvironmentVariable("TOVRA_HOME")).absolutePath() : userDataFolder() + "/Tovra";
    return path;
}

bool isOverridden()
{
    return !qEnvironmentVariableIsEmpty("TOVRA_HOME");
}

QString child(const QString &name)
{
    return root() + '/' + name;
}

QString connections()
{
    return child("connections.json");
}

QString jobs()
{
    return child("jobs.json");
}

QString history()
{
    return child("history.json");
}

QString sshKnownHosts()
{
    return child("known_hosts");
}

QString logs()
{
    return child("logs");
}

QString restoreProgress()
{
    return child("restore-progress");
}

QString scripts()
{
    return child("scripts");
}

QString settings()
{
    return isOverridden() ? child("settings.json") : userConfigFolder() + "/Tovra/settings.json";
}

QString userDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

void ensure()
{
    for (const QString &folder : {root(), logs(), restoreProgress(), scripts()})
        Files::makeFolder(folder, Files::Access::owner);
}

} // namespace tovra::TovraPaths
