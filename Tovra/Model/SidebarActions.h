#pragma once

#include "Tovra/Model/ConnectionSession.h"

namespace tovra {

/// Work on the server that has not begun. Once called it runs to its end or until it is stopped, whatever becomes of
/// the caller, and calls `done` on the main thread unless its session has ended.
using SidebarAction = std::function<void(std::stop_token stop, ConnectionSession::Completion done)>;

/// The changes that the sidebar makes. Each names its database itself, reloads the catalog whether or not it
/// succeeded, and after a success brings the session's tabs in line. The session must live when one is called.
namespace SidebarActions {

SidebarAction createDatabase(ConnectionSession &session, const QString &name, const QString &charset,
                             const QString &collation);
/// When it was the current one, the first of the user's others takes its place. Query tabs don't follow.
SidebarAction dropDatabase(ConnectionSession &session, const QString &name);

SidebarAction renameTable(ConnectionSession &session, const TableInfo &table, const QString &newName);
SidebarAction duplicateTable(ConnectionSession &session, const TableInfo &table, const QString &newName, bool withData);
SidebarAction truncateTable(ConnectionSession &session, const TableInfo &table);
SidebarAction dropTable(ConnectionSession &session, const TableInfo &table);
SidebarAction dropObject(ConnectionSession &session, const DBObject &object);

} // namespace SidebarActions

} // namespace tovra
