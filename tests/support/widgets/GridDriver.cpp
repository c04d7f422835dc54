#include "tests/support/widgets/GridDriver.h"

#include "tests/support/Test.h"

#include <QHeaderView>

namespace tovra::test {

TableTab *openTable(AppWindow &app, const QString &table)
{
    app.session().open(WorkspaceTab::table(app.session().schema(), table), true);
    auto *tab = app.page<TableTab>();
    awaitIdle(tab->state());
    return tab;
}

void awaitIdle(const ResultState &state)
{
    if (!eventually([&] { return !state.isBusy(); }))
        throw Error("The rows are still busy.");
    settle();
}

DataGrid::Position cell(const DataGrid *grid, int row, const QString &column)
{
    const int index = int(grid->state()->columns().indexOf(column));
    if (index < 0)
        throw Error("There is no column '" + column + "'.");
    return {row, index};
}

QPoint cellPoint(DataGrid *grid, int row, const QString &column)
{
    settle();
    const DataGrid::Position position = cell(grid, row, column);
    grid->scrollTo(grid->model()->index(row, position.column));
    return grid->cellRect(position).topLeft() + QPoint(12, 8);
}

QStringList columnTexts(const DataGrid *grid, const QString &column)
{
    const int index = cell(grid, 0, column).column;
    QStringList texts;
    for (int row = 0; row < grid->model()->rowCount(); ++row)
        texts << grid->model()->index(row, index).data().toString();
    return texts;
}

void clickHeader(DataGrid *grid, const QString &column)
{
    click(grid->horizontalHeader(), {cellPoint(grid, 0, column).x() + 8, 10});
}

void clickLink(DataGrid *grid, int row, const QString &column)
{
    cellPoint(grid, row, column);
    const QRect link = grid->linkRect(cell(grid, row, column));
    if (link.isEmpty())
        throw Error("That cell of '" + column + "' has no link.");
    click(grid, link.center());
}

void typeIntoCell(DataGrid *grid, int row, const QString &column, const QString &text)
{
    doubleClick(grid, cellPoint(grid, row, column));
    find(grid, "cellEditor");
    type(text);
}

} // namespace tovra::test
