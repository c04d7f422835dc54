#pragma once

#include "Tovra/Model/ResultState.h"

#include <QPointer>
#include <QWidget>

namespace tovra {

class Label;
class Pill;
class StateView;

/// The selected row of the session's selected tab, a field below the other. Its edits join the grid's.
class RowInspector : public QWidget
{
    Q_OBJECT

public:
    explicit RowInspector(ConnectionSession &session);

protected:
    void showEvent(QShowEvent *) override { refresh(); }

private:
    class Field;
    class FieldList;

    void refresh();
    void showTitle(const ResultState *state);

    QPointer<ConnectionSession> m_session;
    Label *m_title;
    Label *m_detail;
    Pill *m_mark;
    FieldList *m_list;
    StateView *m_empty;
};

} // namespace tovra
