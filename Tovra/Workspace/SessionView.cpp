#include "Tovra/Workspace/SessionView.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Sidebar/Sidebar.h"
#include "Tovra/Workspace/ConnectionStateView.h"
#include "Tovra/Workspace/EmptyWorkspace.h"
#include "Tovra/Workspace/RowInspector.h"
#include "Tovra/Workspace/TabHost.h"

#include <QStackedLayout>

namespace tovra {

namespace {

QWidget *makeSidebar(AppModel &app, ConnectionSession &session)
{
    return new Sidebar(app, session);
}

QWidget *makeInspector(AppModel &, ConnectionSession &session)
{
    return new RowInspector(session);
}

} // namespace

/// A side pane that keeps one widget for each session, made when it is first needed and deleted before the session is.
class SessionView::Pane : public Surface
{
public:
    using Factory = QWidget *(*)(AppModel &, ConnectionSession &);

    Pane(AppModel &app, Factory make, int width)
        : Surface(Level::panel), m_app(app), m_make(make), m_width(width), m_stack(new QStackedLayout(this))
    {
        setMinimumWidth(180);
        connect(&app, &AppModel::sessionsChanged, this, [this] { dropEndedSessions(); });
    }

    QSize sizeHint() const override { return {scaled(m_width), 0}; }

    /// Null hides the pane.
    void showSession(ConnectionSession *session)
    {
        if (session && !m_pages.contains(session)) {
            if (QWidget *page = m_make(m_app, *session))
                m_stack->addWidget(m_pages[session] = page);
        }
        QWidget *page = m_pages.value(session);
        if (page)
            showPage(m_stack, page);
        setVisible(page);
    }

private:
    void dropEndedSessions()
    {
        for (ConnectionSession *session : m_pages.keys()) {
            if (m_app.existingSession(session->profile().id) != session)
                m_pages.take(session)->deleteLater();
        }
    }

    AppModel &m_app;
    Factory m_make;
    int m_width;
    QStackedLayout *m_stack;
    QHash<ConnectionSession *, QWidget *> m_pages;
};

SessionView::SessionView(AppModel &app)
    : Splitter(Qt::Horizontal), m_sidebar(named(new Pane(app, makeSidebar, 248), "sidebarPane")),
      m_inspector(named(new Pane(app, makeInspector, 288), "inspectorPane")), m_tabs(new TabHost(app)),
      m_empty(new EmptyWorkspace), m_state(new ConnectionStateView(app))
{
    auto *center = new Surface;
    center->setMinimumWidth(360);
    m_center = new QStackedLayout(center);
    for (QWidget *page : std::initializer_list<QWidget *>{m_state, m_empty, m_tabs})
        m_center->addWidget(page);

    addWidget(m_sidebar);
    addWidget(center);
    addWidget(m_inspector);
    setStretchFactor(indexOf(center), 1);
}

void SessionView::showSession(ConnectionSession *session)
{
    const bool connected = session && session->state() == ConnectionSession::State::connected;
    const std::optional<WorkspaceTab> tab = connected ? session->selectedTab() : std::nullopt;
    const bool hasPanes = connected && session->showsDatabasePane();
    m_sidebar->showSession(hasPanes && Settings::shared().get(Preferences::showSidebar) ? session : nullptr);
    m_inspector->showSession(hasPanes && tab && Settings::shared().get(Preferences::showInspector) ? session : nullptr);

    if (tab)
        showPage(m_center, m_tabs);
    m_tabs->setCurrent(tab ? std::optional(OpenTab{session, *tab}) : std::nullopt);
    if (connected && !tab) {
        showPage(m_center, m_empty);
        m_empty->showSession(*session);
    } else if (session && !connected) {
        showPage(m_center, m_state);
        m_state->showSession(*session);
    }
}

bool SessionView::showsSidebar() const
{
    return m_sidebar->isVisible();
}

} // namespace tovra
