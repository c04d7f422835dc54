#pragma once

#include "Tovra/Model/ConsoleState.h"

#include <QWidget>

class QListView;

namespace tovra {

class AppModel;
class Button;
class CheckBox;
class Label;
class Picker;
class SearchField;
class SegmentedControl;
class StateView;

/// The statements that ran, from this session's log or the permanent log of writes, with filters.
class ConsolePage : public QWidget
{
    Q_OBJECT

public:
    ConsolePage(AppModel &app, ConnectionSession &session);

    ConsoleState &state() { return m_state; }
    QListView *list() const { return m_list; }

private:
    class Model;

    void refresh();
    void showMenu(class Menu &menu, const QPoint &point);

    ConsoleState m_state;
    SegmentedControl *m_source;
    Picker *m_filter;
    CheckBox *m_thisConnection;
    SearchField *m_search;
    Button *m_clear;
    Button *m_reveal;
    Model *m_model;
    QListView *m_list;
    StateView *m_empty;
    Label *m_footer;
};

} // namespace tovra
