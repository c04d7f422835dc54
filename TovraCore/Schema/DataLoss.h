#pragma once

#include "TovraCore/Schema/TableDesign.h"

/// What a change of a table's design does to the rows it holds.
///
/// The apply runs under strict mode. The server then refuses a change that a value doesn't survive: a longer text, a
/// number out of range, a value not in the ENUM, a character the new character set lacks, NULL in a NOT NULL column,
/// two values of a unique key that the new collation makes equal.
/// It still rounds a number to fewer decimals or to single precision, cuts fractional seconds, the time or the date
/// from a time, and the trailing spaces that a CHAR can't keep, reads 1 to 99 as two-digit years in a YEAR, pads a
/// BINARY with zero bytes, and drops what it is told to drop.
namespace tovra::DataLoss {

/// Whether values of `from` may not survive as `to`: it holds less, rounds or cuts them, or is of another kind.
/// Letter case, spacing, synonyms and the display width of integers don't count. Pure.
bool narrows(const QString &from, const QString &to);

/// Whether a column's values are lost when it becomes `to`: one made generated takes its expression's values, and one
/// that stops being virtual is made anew, without them. Pure.
bool losesValues(const ColumnDef &from, const ColumnDef &to);

/// One line for each change that loses, rounds or cuts data or that the server may refuse because of the rows: a
/// dropped column, a dropped primary or unique key (rows may then differ only there), a narrowed or rounded type, a
/// new character set or collation (and the unique keys it may make repeat a value), NOT NULL, and an engine change to
/// MEMORY, which keeps nothing over a restart. Pure.
QStringList of(const TableDesign &old, const TableDesign &design);

/// The same lines, each followed by how many rows it touches where it can tell and the table is small enough for
/// one scan of it to be cheap. Blocks.
QStringList counted(MySQLClient &client, const TableDesign &old, const TableDesign &design);

} // namespace tovra::DataLoss
