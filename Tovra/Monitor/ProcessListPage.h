#pragma once

#include "Tovra/Model/ProcessListState.h"

#include <QWidget>

namespace tovra {

class Button;
class CheckBox;
class DataGrid;
class Label;

/// The server's threads in the read-only grid, with Kill Query and Kill Connection for the selected ones.
class ProcessListPage : public QWidget
{
    Q_OBJECT

public:
    explicit ProcessListPage(ConnectionSession &session);

    ProcessListState &state() { return m_state; }

private:
    void refresh();
    void kill(bool query);

    ProcessListState m_state;
    DataGrid *m_grid;
    CheckBox *m_hideSleeping;
    CheckBox *m_auto;
    Label *m_error;
    Label *m_count;
    Button *m_killQuery;
    Button *m_killConnection;
};

} // namespace tovra
