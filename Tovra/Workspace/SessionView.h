#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/AppModel.h"

class QStackedLayout;

namespace tovra {

class ConnectionStateView;
class EmptyWorkspace;
class TabHost;

/// The middle of the workspace: the database pane, the selected tab or what stands in for it, and the inspector.
class SessionView : public Splitter
{
    Q_OBJECT

public:
    explicit SessionView(AppModel &app);

    /// Reads the model and the layout settings again. Null shows nothing.
    void showSession(ConnectionSession *session);
    bool showsSidebar() const;

private:
    class Pane;

    Pane *m_sidebar;
    Pane *m_inspector;
    QStackedLayout *m_center;
    TabHost *m_tabs;
    EmptyWorkspace *m_empty;
    ConnectionStateView *m_state;
};

} // namespace tovra
