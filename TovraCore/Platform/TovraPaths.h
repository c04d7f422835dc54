#pragma once

#include <QString>

/// The data folder and what lies in it. Safe on any thread.
namespace tovra::TovraPaths {

/// $TOVRA_HOME, else "Tovra" in the user's data folder. Fixed at first use.
const QString &root();
/// Whether $TOVRA_HOME chose the root.
bool isOverridden();
QString child(const QString &name);

QString connections();
QString jobs();
QString history();
QString sshKnownHosts();
QString logs();
QString restoreProgress();
QString scripts();
/// In the user's configuration folder, or in $TOVRA_HOME when that is set.
QString settings();

/// $XDG_DATA_HOME and $XDG_CONFIG_HOME, or their defaults.
QString userDataFolder();
QString userConfigFolder();

/// Creates the root, closed to other users, and its folders. Throws at the first failure.
void ensure();

} // namespace tovra::TovraPaths
