#pragma once

#include "Tovra/Kit/Feedback.h"
#include "Tovra/Kit/Fields.h"
#include "Tovra/Kit/RowList.h"
#include "Tovra/Model/SidebarList.h"
#include "Tovra/Sidebar/SidebarSheets.h"

namespace tovra {

/// The database pane: what the session's current database holds, under a header and a filter.
class Sidebar : public QWidget
{
    Q_OBJECT

public:
    Sidebar(AppModel &app, ConnectionSession &session);

private:
    void answerInput();
    void refresh();
    void showState();
    void markSelectedTab(bool scrolls);
    /// Null for a row of another kind, and for -1.
    template <class Entry>
    const Entry *entryAt(int row) const;
    void choose(int row, bool keep);
    void collapseCurrentSection();
    void expandNextSection();
    void fillContextMenu(Menu &menu, int row);

    ConnectionSession &m_session;
    const SidebarSheets m_sheets;
    std::shared_ptr<const SidebarList> m_content;
    std::optional<WorkspaceTab> m_markedTab;

    SearchField *m_filter = new SearchField("Filter tables & objects");
    RowList *m_list = new RowList;
    StateView *m_state = new StateView;
    Button *m_retry = new Button("Retry", Button::Role::secondary, "arrow.clockwise");
};

} // namespace tovra
