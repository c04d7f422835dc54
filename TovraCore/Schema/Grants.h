#pragma once

#include "TovraCore/Schema/ObjectKind.h"

#include <QStringList>

#include <optional>

namespace tovra {

class MySQLClient;

/// The grants that other accounts hold on one table, view or routine, which the server leaves on the old name when
/// the object is renamed, or dropped and created again. Each call blocks; call it from the connection's worker.
namespace Grants {

/// The statements that give those grants to `newName` in the same database: a routine's, or, for the kind `view`, a
/// table's or view's, its grants on single columns too. Nothing when they can't be read.
std::optional<QStringList> carried(MySQLClient &client, ObjectKind kind, const QString &schema, const QString &name,
                                   const QString &newName);
/// Runs each statement, and returns a line for each that the server refused.
QStringList give(MySQLClient &client, const QStringList &grants);
/// What is said when the grants on `name` couldn't be read before it became `newName`.
QString unread(const QString &name, const QString &newName);

/// Renames a table or view, then gives it the grants others held under its old name. Throws when the rename fails,
/// and returns what couldn't be given when it succeeded.
QStringList renameTable(MySQLClient &client, const QString &schema, const QString &table, const QString &newName);

} // namespace Grants

} // namespace tovra
