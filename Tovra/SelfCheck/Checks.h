#pragma once

#include "Tovra/SelfCheck/UITest.h"
#include "TovraCore/AI/AIConfig.h"

// The checks of the self-check, each in a file of its own.

namespace tovra::UITest {

/// Opens the About window and keeps a picture of it.
std::optional<int> about(AppModel &app);
/// Closes the main window and counts the main windows before, after, and once another launch brought it back.
std::optional<int> reopen(AppModel &app);
/// The database pane follows the selected tab and its setting.
std::optional<int> pane(AppModel &app);
/// Follows two foreign keys from an order and walks the trail back.
std::optional<int> crumbs(AppModel &app);
/// The restore and console pages open in their hubs with their section, and the data compare of two databases.
std::optional<int> hubs(AppModel &app);
/// Times a procedure's call and lists the results that it gave.
std::optional<int> call(AppModel &app);
/// Presses the workspace's shortcuts one after another and tells what each did.
std::optional<int> shortcuts(AppModel &app);
/// Fills the saved-query library and shows its panel and its save sheet.
std::optional<int> library(AppModel &app);
/// The editors, the current statement, the find bar and the titles of query tabs.
std::optional<int> editorLook(AppModel &app);
/// Statements that only blank lines part: the one at the caret, then all of them.
std::optional<int> paragraphs(AppModel &app);
/// Pinned, permanent and preview tabs, and what the saved pins bring back.
std::optional<int> pins(AppModel &app);
/// Stops a long statement and runs again in the same tab.
std::optional<int> stop(AppModel &app);
/// Opens the guide on the page that TOVRA_UITEST_PAGE names, "tour" by default.
std::optional<int> guide(AppModel &app);
/// Backs up a database and hands the dump to the restore page, after a query ran from the keyboard.
std::optional<int> restoreUI(AppModel &app);
/// The window of each of the first three connections, for their tints.
std::optional<int> envTint(AppModel &app);
/// The welcome screen and the connection manager with projects; a connection moves into a project.
std::optional<int> projects(AppModel &app);
/// The connection manager over an open workspace.
std::optional<int> manager(AppModel &app);
/// Edits cells of a keyed table, a keyless one, an editable result and a read-only one.
std::optional<int> gridEdit(AppModel &app);

/// Cycles the appearances and the rail's width, with a picture of each.
std::optional<int> themeAndRail(AppModel &app);
/// Asks the assistant of a new query tab for a query, runs its answer, and shows the assistant's settings.
std::optional<int> aiPanel(AppModel &app);
/// The assistant that "ai" asks, for this run only: a local model, or the base URL that TOVRA_UITEST_AI names, such
/// as a scripted provider's.
AIConfig assistantConfig();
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
/// What the query tabs of the tab-switch timing hold: 300 reports, each a join of two of 150 tables t_1 … t_150.
QString reportScript();
/// One switch as the tab-switch timing measures it, in milliseconds: the activation, one turn of the event loop, the
/// window laid out and drawn where it needs it, 1 ms, and the same once more.
double timedSwitch(AppModel &app, ConnectionSession &session, const WorkspaceTab &tab, QWidget *window);
/// Query parameters, a plan with index advice, the JSON viewer, the dashboard under load and a data transfer.
std::optional<int> fiveFeatures(AppModel &app);
/// Pictures of the About and Settings windows and of environment pills, in the true black and light appearances.
std::optional<int> chrome(AppModel &app);
/// Copies a result cell by double-click and by its key, keeps the compare's databases across tabs, and shows the
/// transfer page and three pages of the guide.
std::optional<int> polish(AppModel &app);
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
