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

/// A generated statement with its string literals rewritten to mean the same under NO_BACKSLASH_ESCAPES.
/// LIKE has no default escape character in that mode, so a generated pattern must name one with ESCAPE.
QByteArray withoutBackslashEscapes(QByteArrayView sql);

/// The value of a quoted string or name, which may lack its closing quote. Other text comes back as it is.
QString unquoted(QStringView quoted, bool backslashEscapes = true);

/// Whether the whole text is a decimal number: an optional sign, digits with an optional point, an optional exponent.
bool isDecimalNumber(QByteArrayView text);

QString ident(const QString &name);
/// "`a`, `b`"
QString identList(const QStringList &names);
/// "`schema`.`name`", or the name alone when the schema is empty.
QString qualified(const QString &schema, const QString &name);
/// The condition that the column holds the name: exactly that name, unless the server folds the letter case of names.
/// Parts of information_schema, MariaDB's EVENTS, ROUTINES and TRIGGERS among them, compare names in any letter case.
QString isName(const QString &column, const QString &name, bool foldsCase);

} // namespace tovra::SQL
