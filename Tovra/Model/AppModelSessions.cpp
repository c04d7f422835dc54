#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/TableState.h"
#include "TovraCore/Server/SSHTunnel.h"

namespace tovra {

ConnectionSession *AppModel::session(const QUuid &profileID)
{
    if (ConnectionSession *existing = existingSession(profileID))
        return existing;
    const auto profile = connection(profileID);
    if (!profile)
        return nullptr;

    auto *session = new ConnectionSession(*profile, this);
    m_sessions.insert(profileID, session);
    connect(session, &ConnectionSession::stateChanged, this, &AppModel::sessionsChanged);
    connect(session, &ConnectionSession::tabsChanged, this, &AppModel::tabsChanged);
    connect(session, &ConnectionSession::tabsChanged, this, [this] { setLiveTabs(m_liveTabs); });
    connect(session, &ConnectionSession::tabRetargeted, this, [this, profileID](const auto &from, const auto &to) {
        const LiveTabKey was{profileID, from}, now{profileID, to};
        std::erase(m_liveTabs, now);
        std::ranges::replace(m_liveTabs, was, now);
        emit liveTabRetargeted(was, now);
    });
    connect(session, &ConnectionSession::statementsRan, this, &AppModel::recordQueryRun);
    emit sessionsChanged();
    emit tabsChanged();
    return session;
}

void AppModel::endSession(const QUuid &profileID)
{
    ConnectionSession *session = m_sessions.take(profileID);
    const bool wasActive = m_activeConnectionID == profileID;
    if (wasActive)
        m_activeConnectionID.reset();
    if (session) {
        session->savePinnedTabs();
        session->disconnectFromServer();
        setLiveTabs(m_liveTabs);
    }
    startThread([profileID] { SSHTunnelPool::shared().close(profileID); });

    if (wasActive)
        emit activeConnectionChanged();
    emit sessionsChanged();
    emit tabsChanged();
    // Only now, so that the widgets which those signals did away with are deleted first.
    if (session)
        session->deleteLater();
}

ConnectionSession *AppModel::activeSession()
{
    return m_activeConnectionID ? session(*m_activeConnectionID) : nullptr;
}

QueryDocument *AppModel::activeQueryDoc()
{
    const ConnectionSession *session = activeSession();
    return session ? session->selectedQueryDoc() : nullptr;
}

std::vector<ConnectionSession *> AppModel::sessions() const
{
    std::vector<ConnectionSession *> sessions;
    for (const ConnectionProfile &profile : m_connections) {
        if (ConnectionSession *session = existingSession(profile.id))
            sessions.push_back(session);
    }
    return sessions;
}

std::vector<OpenTab> AppModel::openTabs() const
{
    std::vector<OpenTab> entries;
    for (ConnectionSession *session : sessions()) {
        for (const WorkspaceTab &tab : session->tabs())
            entries.push_back({session, tab});
    }
    return entries;
}

void AppModel::makeActive(ConnectionSession &session)
{
    Settings::shared().setSoon(Preferences::activeConnection, session.profile().id);
    if (session.state() == ConnectionSession::State::disconnected)
        session.connectToServer();
    if (assign(m_activeConnectionID, session.profile().id))
        emit activeConnectionChanged();
}

void AppModel::open(const ConnectionProfile &profile)
{
    if (!profile.enabled)
        showError(profile.displayName() + " is inactive — activate it in Manage Connections");
    else if (ConnectionSession *opened = session(profile.id))
        makeActive(*opened);
}

void AppModel::activate(ConnectionSession &session, const WorkspaceTab &tab, bool keep)
{
    const WorkspaceTab wanted = tab; // the signals below may rebuild the list it came from
    if (m_activeConnectionID == session.profile().id)
        return session.open(wanted, keep);
    // The tab is chosen before the connection becomes the active one, so that the workspace shows that connection
    // once, with this tab, rather than first with the tab it had and then again with this one.
    if (session.state() == ConnectionSession::State::disconnected)
        session.connectToServer();
    session.open(wanted, keep);
    makeActive(session);
}

void AppModel::selectTabByOffset(int offset)
{
    const std::vector<OpenTab> entries = openTabs();
    if (entries.empty())
        return;
    const auto current = std::ranges::find_if(entries, [this](const OpenTab &entry) {
        return entry.session->profile().id == m_activeConnectionID && entry.session->selectedTab() == entry.tab;
    });
    const auto count = std::ssize(entries), position = current == entries.end() ? 0 : current - entries.begin();
    const OpenTab &target = entries[(position + offset % count + count) % count];
    activate(*target.session, target.tab);
}

void AppModel::selectTabByNumber(int number)
{
    const std::vector<OpenTab> entries = openTabs();
    const size_t index = (number == 9 ? entries.size() : size_t(number)) - 1;
    if (index < entries.size())
        activate(*entries[index].session, entries[index].tab);
}

void AppModel::reloadCurrent()
{
    ConnectionSession *session = activeSession();
    if (TableState *table = session ? session->selectedTableState() : nullptr)
        table->load();
    else
        refreshSchema();
}

void AppModel::refreshSchema()
{
    if (ConnectionSession *session = activeSession()) {
        session->refreshCatalog(this, [this](const std::optional<QString> &error) {
            show(error ? "Couldn't refresh the schema: " + *error : "Schema refreshed", error.has_value());
        });
    }
}

void AppModel::runAllOrOpenEditor()
{
    ConnectionSession *session = activeSession();
    if (!session)
        return;
    if (QueryDocument *document = session->selectedQueryDoc())
        return document->postEditorCommand(EditorCommand::runAll);
    for (const WorkspaceTab &tab : session->tabs() | std::views::reverse) {
        if (tab.kind == WorkspaceTab::Kind::query)
            return session->open(tab, false);
    }
    session->newQuery();
}

void AppModel::touchLiveTab(const LiveTabKey &key)
{
    std::vector<LiveTabKey> keys = m_liveTabs;
    std::erase(keys, key);
    keys.push_back(key);
    setLiveTabs(std::move(keys));
}

void AppModel::setLiveTabs(std::vector<LiveTabKey> keys)
{
    std::erase_if(keys, [this](const LiveTabKey &key) {
        const ConnectionSession *session = existingSession(key.session);
        return !session || !session->hasTab(key.tab);
    });
    if (keys.size() > liveTabLimit)
        keys.erase(keys.begin(), keys.end() - liveTabLimit);
    if (assign(m_liveTabs, std::move(keys)))
        emit liveTabsChanged();
}

} // namespace tovra
