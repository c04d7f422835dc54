#pragma once

#include "TovraCore/Catalog/TableInfo.h"

/// One-line statements about a table.
namespace tovra::TableOps {

QString truncate(const QString &schema, const QString &table);
QString drop(const QString &schema, const QString &table, bool isView);
QString rename(const QString &schema, const QString &table, const QString &newName);
QString duplicateStructure(const QString &schema, const QString &table, const QString &newName);
/// Names every column that isn't generated, invisible ones included. `loadTableColumns` reads them afresh.
QString copyData(const TableInfo &table, const QString &newName);
/// `operation` is a word such as ANALYZE.
QString maintenance(const QString &operation, const QString &schema, const QString &table);
QString showCreate(const QString &schema, const QString &table);

} // namespace tovra::TableOps
