#pragma once

#include <QStringList>

namespace tovra {
class MySQLClient;
}

/// One-line statements about a table.
namespace tovra::TableOps {

QString truncate(const QString &schema, const QString &table);
QString drop(const QString &schema, const QString &table, bool isView);
QString rename(const QString &schema, const QString &table, const QString &newName);
QString duplicateStructure(const QString &schema, const QString &table, const QString &newName);
/// `columns` are those that aren't generated, invisible ones included.
QString copyData(const QString &schema, const QString &table, const QString &newName, const QStringList &columns);
/// `operation` is a word such as ANALYZE.
QString maintenance(const QString &operation, const QString &schema, const QString &table);
QString showCreate(const QString &schema, const QString &table);

} // namespace tovra::TableOps
