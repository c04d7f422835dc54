#pragma once

#include "Tovra/Kit/Menu.h"
#include "Tovra/Model/AppModel.h"

// The commands on projects. `owner` is what their sheets hang on.

namespace tovra {

/// Asks for a name and adds the project. With `member`, files that connection in it.
void askForNewProject(QWidget *owner, AppModel &app, std::optional<QUuid> member = std::nullopt);

/// Rename, recolour, fold and delete.
void addProjectCommands(Menu &menu, QWidget *owner, AppModel &app, const ConnectionProject &project);

/// The submenu that files a connection in a project.
void addMoveToProject(Menu &menu, QWidget *owner, AppModel &app, const ConnectionProfile &profile);

} // namespace tovra
