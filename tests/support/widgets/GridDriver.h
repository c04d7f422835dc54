#pragma once

#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Table/TableTab.h"
#include "tests/support/widgets/AppWindow.h"

// Drives a DataGrid. Columns go by their names.

namespace tovra::test {

/// Opens the table of the current database, and waits for its rows.
TableTab *openTable(AppWindow &app, const QString &table);
/// Waits until neither a load nor a commit is under way.
void awaitIdle(const ResultState &state);

DataGrid::Position cell(const DataGrid *grid, int row, const QString &column);
/// A point of the cell's text in the viewport, after scrolling to it.
QPoint cellPoint(DataGrid *grid, int row, const QString &column);
/// As the grid shows them.
QStringList columnTexts(const DataGrid *grid, const QString &column);

void clickHeader(DataGrid *grid, const QString &column);
void clickLink(DataGrid *grid, int row, const QString &column);
/// Double-clicks the cell and types over it. End the text with a line feed to press Return.
void typeIntoCell(DataGrid *grid, int row, const QString &column, const QString &text);

} // namespace tovra::test
