#pragma once

#include "TovraCore/Platform/Settings.h"

/// Finds the external MySQL Shell program. Nothing is cached, so a new setting or installation counts at once.
namespace tovra::MySQLShell {

inline constexpr SettingKey<QString> pathSetting{"mysqlshPath"};
/// How long a dump, load or import may go without output and without writing before it is taken for hung.
inline constexpr SettingKey<int> stallLimitSetting{"mysqlshStallLimitSeconds", 600};

/// Where it is looked for after the setting and $TOVRA_MYSQLSH.
QStringList candidates();

/// The first that can run here, with links resolved.
/// Throws TovraError::shellNotFound or TovraError::shellWrongArchitecture.
QString locate();

/// What "mysqlsh --version" prints; nothing when it cannot be found or started. Blocks.
std::optional<QString> version();

} // namespace tovra::MySQLShell
