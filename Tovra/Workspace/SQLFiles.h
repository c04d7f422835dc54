#pragma once

#include "Tovra/Model/AppModel.h"

class QWidget;

namespace tovra {

/// Asks for files and opens each in a query tab of the active connection. The first may fill a blank tab.
void openSQLFiles(QWidget *window, AppModel &app);

} // namespace tovra
