#pragma once

#include "Tovra/SelfCheck/UITest.h"

// The checks of the self-check, each in a file of its own.

namespace tovra::UITest {

/// Edits cells of a keyed table, a keyless one, an editable result and a read-only one.
std::optional<int> gridEdit(AppModel &app);

/// Cycles the appearances and the rail's width, with a picture of each.
std::optional<int> themeAndRail(AppModel &app);
/// Asks the assistant of a new query tab for a query, runs its answer, and shows the assistant's settings.
std::optional<int> aiPanel(AppModel &app);
/// Counts the sidebar's scroll areas on a database of many tables, and scrolls them down.
std::optional<int> sidebarScroll(AppModel &app);
/// The command palette by arrow keys, the ER diagram, the designer's relations page, a chart and the history.
std::optional<int> features(AppModel &app);
/// Where typed keys go while the command palette is open.
std::optional<int> paletteKeys(AppModel &app);
/// The users screen: the account list, an account's sections, a grant edit applied, and a new user made and dropped.
std::optional<int> usersModule(AppModel &app);
/// Times switches between the tabs of two connections and lists the statements that they sent.
std::optional<int> tabSwitchTiming(AppModel &app);
/// Query parameters, a plan with index advice, the JSON viewer, the dashboard under load and a data transfer.
std::optional<int> fiveFeatures(AppModel &app);
/// Pictures of the About and Settings windows and of environment pills, in the true black and light appearances.
std::optional<int> chrome(AppModel &app);
/// Follows foreign keys in the grid, lists referencing rows, filters on NULL, opens the console, and has a read-only
/// connection refuse a write.
std::optional<int> proFeatures(AppModel &app);
/// Backs a database up into the bucket that TOVRA_UITEST_S3 names, opens the dump for restore, and removes it.
std::optional<int> cloudBackups(AppModel &app);
/// Reports the current database through a server-side kill, a reconnect, a refresh and a lost table list.
std::optional<int> reconnectKeepsDatabase(AppModel &app);
/// Activating a tab makes its connection the active one, on the tab's database.
std::optional<int> tabsFollowConnection(AppModel &app);
/// Two result sets from one run, and the confirmations of an unguarded UPDATE and of a large DELETE.
std::optional<int> queryRound(AppModel &app);
/// Writes, reads or removes an item of its own in the keychain; `action` is the whole name of the check.
std::optional<int> keychainProbe(const QString &action);

} // namespace tovra::UITest
