#pragma once

#include "Tovra/Model/TableState.h"

#include <QWidget>

namespace tovra {

class Button;
class DataGrid;
class StateView;
class TableDesigner;

/// Browses and edits one table: the filter bar, the grid and the footer over a TableState.
class TableTab : public QWidget
{
    Q_OBJECT

public:
    explicit TableTab(TableState &state);

    TableState &state() const { return m_state; }
    DataGrid *grid() const { return m_grid; }

protected:
    void showEvent(QShowEvent *) override { loadIfShown(); }

private:
    void loadIfShown();
    void refresh();
    void showPlaceholder();
    void showMode();
    void exportRows(const std::optional<RowSet> &rows);

    TableState &m_state;
    std::optional<TableQuery> m_shownQuery;
    DataGrid *m_grid;
    StateView *m_placeholder;
    Button *m_retry;
    QWidget *m_data;
    TableDesigner *m_designer = nullptr;
};

} // namespace tovra
