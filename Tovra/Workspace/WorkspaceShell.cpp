#include "Tovra/Workspace/WorkspaceShell.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ResultState.h"
#include "Tovra/Sidebar/DatabaseSwitcher.h"
#include "Tovra/Workspace/ActivityRail.h"
#include "Tovra/Workspace/SessionView.h"
#include "Tovra/Workspace/StatusBar.h"
#include "Tovra/Workspace/TopBar.h"

namespace tovra {

WorkspaceShell::WorkspaceShell(AppModel &app)
    : m_app(app), m_topBar(new TopBar(app)), m_rail(new ActivityRail(app)), m_view(new SessionView(app)),
      m_statusBar(new StatusBar)
{
    setObjectName("workspace");
    Column{
        m_topBar,
        grow(Row{m_rail, new Hairline(Qt::Vertical), grow(m_view)}.spacing(0)),
        new Hairline,
        m_statusBar,
    }
        .spacing(0)
        .attachTo(this);

    for (const auto signal : {&AppModel::activeConnectionChanged, &AppModel::sessionsChanged, &AppModel::tabsChanged,
                              &AppModel::connectionsChanged})
        connect(&app, signal, this, &WorkspaceShell::refresh);
    for (const auto *key : {&Preferences::showSidebar, &Preferences::showInspector})
        Settings::shared().watch(*key, this, [this] { refresh(); });
    answerEvents();
    refresh();
}

void WorkspaceShell::answerEvents()
{
    const AppEvents *events = &AppEvents::shared();
    connect(events, &AppEvents::openQuery, this, [this](const QString &sql) {
        if (ConnectionSession *session = m_app.activeSession())
            session->newQuery(sql);
    });
    connect(events, &AppEvents::switchDatabase, this, [this] {
        if (ConnectionSession *session = m_app.activeSession())
            switchDatabase(*session);
    });
    connect(events, &AppEvents::toggleInspector, this, [this] {
        if (m_app.activeSession())
            Settings::shared().toggle(Preferences::showInspector);
    });
}

void WorkspaceShell::refresh()
{
    ConnectionSession *session = m_app.activeSession();
    disconnect(m_schemaChanges);
    disconnect(m_resultChanges);
    if (session) {
        m_schemaChanges = connect(session, &ConnectionSession::schemaChanged, this, &WorkspaceShell::refresh);
        m_resultChanges = connect(session, &ConnectionSession::selectedResultChanged, this,
                                  [this, session] { showRowKeyNote(*session); });
        showRowKeyNote(*session);
        m_topBar->setProfile(session->profile());
        m_statusBar->showSession(*session);
        m_rail->refresh();
    }
    m_view->showSession(session);
}

void WorkspaceShell::showRowKeyNote(ConnectionSession &session)
{
    // A table tab's footer says the same, right above the status bar.
    const ResultState *result = session.selectedTableState() ? nullptr : session.selectedResult();
    const std::optional<ResultState::Note> note = result ? result->note() : std::nullopt;
    m_statusBar->setRowKeyNote(note && note->kind == ResultState::Note::Kind::weakKey ? note->text : QString());
}

void WorkspaceShell::switchDatabase(ConnectionSession &session)
{
    if (m_view->showsSidebar())
        emit AppEvents::shared().openDatabasePopover();
    else
        DatabaseSwitcher::openSheet(this, session);
}

} // namespace tovra
