#pragma once

#include "Tovra/Model/AppModel.h"

// The demonstration: one backup-and-restore cycle of the database "bigdb" through the screens' own operations, with
// a line on standard error and a numbered picture of the windows at each stage. Switched on by TOVRA_DEMO (the
// pictures' folder) together with TOVRA_DEMO_BACKUPS (the backup job's folder). Main thread only.

namespace tovra::Demo {

/// Whether both variables are set.
bool requested();

/// Writes "DEMO <time of day> <message>" and a line feed to standard error, in one write.
void log(const QString &message);

/// Runs the demonstration. It leaves the application open for the user, and returns nothing; where nobody can see
/// the window (the offscreen platform) it ends the process after its last line instead, with status 0.
std::optional<int> run(AppModel &app);

} // namespace tovra::Demo
