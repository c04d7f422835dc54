#pragma once

#include "TovraCore/Server/ServerFlavor.h"

#include <QStringList>

/// Statements about whole databases. Pure.
namespace tovra::DatabaseDDL {

/// The character sets on offer; the first is the default.
QStringList charsets();
/// The collations on offer that this server has. The first is empty and stands for the server's default.
QStringList collations(const ServerFlavor &flavor);

QString create(const QString &name, const QString &charset, const QString &collation);
QString alter(const QString &name, const QString &charset, const QString &collation);
QString drop(const QString &name);

/// "CHARACTER SET x COLLATE y", without the second half when the collation is empty.
QString charsetClause(const QString &charset, const QString &collation);

} // namespace tovra::DatabaseDDL
