#pragma once

#include <QWidget>

namespace tovra {

class AppModel;

/// The pages of the Settings window. Each stores what it shows under its keys the moment it is changed, and shows
/// a change made elsewhere at once.
QWidget *appearanceSettings();
QWidget *editorSettings();
QWidget *safetySettings();
QWidget *shellSettings(AppModel &app);
QWidget *storageSettings();

/// A group of controls on a card, as every page is made of; its title may be null.
QWidget *settingsSection(const char *title, QWidget *content);
/// The small explanation under a control.
QWidget *settingsCaption(const char *text);

} // namespace tovra
