#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/TableState.h"

namespace tovra {

class Button;
class Label;

/// The top of a table tab: a row for each filter, the way back along foreign keys, and the load under way.
class FilterBar : public Surface
{
    Q_OBJECT

public:
    explicit FilterBar(TableState &state);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    class FilterRow;

    void refresh();
    void showFilters();
    void showWayBack();
    void addFilter();
    void apply();

    TableState &m_state;
    std::vector<FilterRow *> m_rows;
    QWidget *m_filters;
    QWidget *m_trail;
    Button *m_back;
    QWidget *m_divider;
    Button *m_apply;
    Button *m_clear;
    QWidget *m_loading;
    Label *m_description;
};

} // namespace tovra
