#include "Tovra/Connections/ConnectionSwitcher.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Kit/Kit.h"

namespace tovra {

namespace {

void reconnect(ConnectionSession &session)
{
    session.reconnectWith(ConnectionProfile(session.profile()));
}

bool isOpen(const ConnectionSession *session)
{
    return session && session->state() != ConnectionSession::State::disconnected;
}

} // namespace

ConnectionSwitcher::ConnectionSwitcher(QWidget *anchor, AppModel &app)
    : Popover(anchor, 360, Qt::RightEdge), m_app(app), m_search(new SearchList("Find connection"))
{
    named(this, "connectionSwitcher", "Switch connection");
    Column{grow(m_search), new Hairline, footer()}.spacing(0).attachTo(this);
    m_search->list().setPlaceholder("No connection matches.");
    m_search->setFocus();

    connect(m_search, &SearchList::queryChanged, this, &ConnectionSwitcher::refresh);
    connect(m_search, &SearchList::cancelled, this, &QDialog::reject);
    connect(m_search, &SearchList::picked, this, [this](int index) {
        accept();
        if (const auto profile = m_app.connection(m_ids[size_t(index)]))
            m_app.open(*profile);
    });
    setContextMenu(&m_search->list(), [this](Menu &menu, const QPoint &point) {
        if (const int index = m_search->list().rowAt(point); index >= 0)
            fillContextMenu(menu, m_ids[size_t(index)]);
    });
    refresh();
}

QWidget *ConnectionSwitcher::footer()
{
    const auto command = [this](const UIText &title, const char *symbol, std::function<void(ConnectionSession &)> run) {
        return (new Button(title, Button::Role::plain, symbol))->small()->onClick([this, run] {
            accept();
            if (ConnectionSession *session = m_app.activeSession())
                run(*session);
        });
    };
    Button *disconnect = command("Disconnect", "power", &ConnectionSession::disconnectFromServer);
    disconnect->setEnabled(isOpen(m_app.activeSession()));
    return Row{
        command("Reconnect", "arrow.clockwise", reconnect),
        disconnect,
        stretch,
        command("Manage…", "gearshape", [this](auto &) { emit m_app.connectionManagerRequested(); }),
    }
        .spacing(2)
        .margins(6)
        .widget();
}

ListRow ConnectionSwitcher::rowOf(const ConnectionProfile &profile) const
{
    ListRow row = connectionRow(profile);
    if (const ConnectionSession *session = m_app.existingSession(profile.id); isOpen(session))
        row.detail = stateText(session->state());
    if (profile.id == m_app.activeConnectionID())
        row.trailingSymbol = "checkmark";
    return row;
}

void ConnectionSwitcher::refresh()
{
    std::vector<ListRow> rows;
    m_ids.clear();
    for (ConnectionProject::Group &group : ConnectionProject::grouped(m_app.connections(), m_app.projects())) {
        const QString project = group.project ? group.project->name : QString();
        std::erase_if(group.connections, [&](const ConnectionProfile &profile) {
            const QString texts = profile.displayName() + '\n' + profile.host + '\n' + project;
            return !profile.enabled || !texts.contains(m_search->query().trimmed(), Qt::CaseInsensitive);
        });
        if (!group.connections.empty() && (group.project || !rows.empty())) {
            rows.push_back(groupHeading(group));
            m_ids.emplace_back();
        }
        for (const ConnectionProfile &profile : group.connections) {
            rows.push_back(rowOf(profile));
            m_ids.push_back(profile.id);
        }
    }
    m_search->setRows(std::move(rows));
}

void ConnectionSwitcher::fillContextMenu(Menu &menu, const QUuid &id)
{
    const QPointer<ConnectionSession> session = m_app.existingSession(id);
    if (!isOpen(session))
        return;
    const auto add = [&](const UIText &title, std::function<void(ConnectionSession &)> run) {
        menu.add(title, [this, session, run] {
            accept();
            if (session)
                run(*session);
        });
    };
    add("Reconnect", reconnect);
    add("Disconnect", &ConnectionSession::disconnectFromServer);
}

} // namespace tovra
