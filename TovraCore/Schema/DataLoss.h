#pragma once

#include "TovraCore/Schema/TableDesign.h"

/// What a change of a table's design can lose of the rows it holds. Pure.
namespace tovra::DataLoss {

/// Whether values of `from` may not fit into `to`: a shorter length, fewer digits, a smaller integer or text type,
/// or a type of another kind. Letter case and spacing don't count.
bool narrows(const QString &from, const QString &to);

/// One line for each change that drops data: a dropped column, a dropped primary or unique key (rows may then
/// differ only there), a narrowed type, and an engine change to MEMORY, which keeps nothing over a restart.
QStringList of(const TableDesign &old, const TableDesign &design);

} // namespace tovra::DataLoss
