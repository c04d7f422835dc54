#pragma once

#include "TovraCore/SQL/Cell.h"

#include <QStringList>

/// The only way that names and values get into SQL. Pure, and safe on any thread.
namespace tovra::SQL {

/// A string literal, or NULL.
QString literal(const std::optional<QString> &text);

/// The literal that stores exactly these bytes: numbers bare, binary and geometry as X'…', BIT as b'…'.
QString literal(CellView bytes, ValueType type);
QString literal(const Cell &cell);
/// The same as UTF-8, for callers that write millions.
void appendLiteral(QByteArray &sql, CellView bytes, ValueType type);

QString ident(const QString &name);
/// "`a`, `b`"
QString identList(const QStringList &names);
/// "`schema`.`name`", or the name alone when the schema is empty.
QString qualified(const QString &schema, const QString &name);

} // namespace tovra::SQL
