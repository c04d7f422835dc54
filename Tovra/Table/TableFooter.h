#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/TableState.h"

namespace tovra {

class Banner;
class Button;
class Label;
class PendingChangesBar;
class ResultNote;
class SegmentedControl;

/// The bottom of a table tab: the last error, the row actions, and either the pending changes or the pager.
class TableFooter : public Surface
{
    Q_OBJECT

public:
    explicit TableFooter(TableState &state);

    PendingChangesBar &pendingChanges() const { return *m_pending; }

signals:
    void rowAdded();
    void exportRequested();

private:
    void refresh();

    TableState &m_state;
    Banner *m_error;
    Button *m_add;
    Button *m_delete;
    ResultNote *m_note;
    Label *m_hint;
    PendingChangesBar *m_pending;
    Label *m_position;
    Button *m_previous;
    Button *m_next;
    QWidget *m_pager;
    SegmentedControl *m_mode;
    QWidget *m_tools = nullptr;
};

} // namespace tovra
