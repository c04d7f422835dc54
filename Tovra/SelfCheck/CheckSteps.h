#pragma once

#include "Tovra/SelfCheck/UITest.h"

// The steps that the inline checks share: how they begin, which windows they look at, how they write tabs, and how
// they leave the stores as they found them. Main thread only.

namespace tovra::UITest {

/// The usual opening: the output folder (`Exit{1}` without one), the first saved profile opened (`Exit{1}` when
/// there is none), that long a wait, and the session, which must be that profile's and connected.
ConnectionSession &openFirstProfile(AppModel &app, double seconds = 2.0);

/// The first visible window with that title, or that accessible name for a sheet, which has no title bar; or null.
QWidget *windowNamed(const QString &name);
/// The first visible window titled "Tovra", or null.
QWidget *productWindow();
/// The same, but it must be there: else `Exit{1}`.
QWidget &requireProductWindow();

/// `table(schema: "fk3", name: "orders")`, `backups`, `query(<id>)`; "-" for none.
QString tabText(const std::optional<WorkspaceTab> &tab);
/// The tab's id, "-" for none.
QString tabID(const std::optional<WorkspaceTab> &tab);

/// Sends the statements one after another on the session's connection, passing over any that fails, then reloads
/// the catalog and makes the database current. Waits for each of these, at most 20 seconds.
void loadFixture(ConnectionSession &session, const QStringList &statements, const QString &database);

/// Lets the interface run until an SQL editor has the focus, for at most 20 seconds.
bool awaitEditorFocus();

/// Lets the interface run until the query tab's run is over, for at most 20 seconds.
bool awaitRun(const QueryDocument *document);

} // namespace tovra::UITest
