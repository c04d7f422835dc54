#pragma once

#include <QWidget>

namespace tovra {

class Button;
class ConnectionSession;
class Label;
class ScrollArea;
class SectionForm;
class SegmentedControl;
class SymbolView;
class UsersState;

/// The right pane of the users page while a draft is open: who it is, the sections of its settings, and what
/// applying them would run. It changes only the draft; statements go to the review. Main thread only.
class AccountEditor : public QWidget
{
    Q_OBJECT

public:
    explicit AccountEditor(ConnectionSession &session);

    /// The CREATE statement and the grants as one script, each ending in ";".
    QString script() const;

private:
    void rebuild();
    void refresh();
    void refreshHeader();
    void refreshFooter();
    void fillActions(class Menu &menu);
    void askToDrop();
    void askToDisconnect();
    QString sectionTitle(int section) const;

    ConnectionSession &m_session;
    UsersState &m_users;
    bool m_readOnly;
    SymbolView *m_avatar;
    Label *m_name;
    Label *m_host;
    QWidget *m_badges;
    Button *m_actions;
    SegmentedControl *m_tabs;
    std::vector<int> m_sections;
    QWidget *m_body;
    SectionForm *m_form = nullptr;
    QString m_formShape;
    SymbolView *m_statusSymbol;
    Label *m_status;
    Button *m_revert;
    Button *m_apply;
};

} // namespace tovra
