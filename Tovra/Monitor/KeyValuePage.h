#pragma once

#include "Tovra/Model/KeyValueState.h"

#include <QWidget>

namespace tovra {

class Button;
class Label;
class RowList;
class SearchField;

/// The pairs of one SHOW statement with a filter; when editable, a variable can be set from its row.
class KeyValuePage : public QWidget
{
    Q_OBJECT

public:
    KeyValuePage(ConnectionSession &session, const QString &sql, bool editable);

    KeyValueState &state() { return m_state; }
    /// Opens the sheet that sets the variable of that shown row.
    void edit(qsizetype shownRow);

private:
    void refresh();

    ConnectionSession &m_session;
    KeyValueState m_state;
    SearchField *m_search;
    Label *m_error;
    Label *m_count;
    Button *m_edit;
    RowList *m_list;
    /// The name on each row of m_list, as last shown.
    QStringList m_shownNames;
};

} // namespace tovra
