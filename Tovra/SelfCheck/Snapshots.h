#pragma once

#include "Tovra/Model/AppModel.h"

// Pictures of what the application shows: the capture that every scripted mode uses, and the screenshot run, which
// walks the main screens and saves one picture of each. Main thread only.

namespace tovra::Snapshots {

/// The folder that TOVRA_SNAPSHOT names, or nothing when it is unset. Any value counts as set.
std::optional<QString> outputFolder();

/// The top-level windows in the order in which they were first shown, hidden ones included.
QList<QWidget *> windowList();

/// Writes a PNG of each visible window taller than 200 pixels into the folder: "<name>.png" for the first window of
/// the list, "<name>-<index>.png" for any other, each with the sheets and popovers over it. Failures are passed over.
void capture(const QString &name, const QString &folder);

/// The screenshot run. Returns the exit status, always 0.
int run(AppModel &app);

} // namespace tovra::Snapshots
