#include "Tovra/Workspace/ActivityRail.h"

#include "Tovra/Connections/ConnectionSwitcher.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/TransferRun.h"
#include "Tovra/Workspace/RailButton.h"

namespace tovra {

ActivityRail::ActivityRail(AppModel &app)
    : Surface(Level::panel), m_app(app),
      m_connection(named(new RailButton({}, {}, [this] { showSwitcher(); }), "switchConnection")),
      m_query(new RailButton("text.cursor", "Query", [this] { showQueryArea(); })),
      m_expand(
          named(new RailButton({}, {}, [] { Settings::shared().toggle(Preferences::railExpanded); }), "expandRail"))
{
    setObjectName("rail");
    Column{
        m_connection,
        Row{new Hairline}.margins(6, 4),
        m_query,
        areaButton("point.3.connected.trianglepath.dotted", "Diagram", WorkspaceTab::Kind::erd),
        areaButton("server.rack", "Server", WorkspaceTab::Kind::server),
        areaButton("arrow.left.arrow.right.square", "Compare", WorkspaceTab::Kind::compare),
        areaButton("externaldrive.badge.timemachine", "Backups", WorkspaceTab::Kind::backups),
        stretch,
        named(new RailButton("gearshape", "Settings", [] { emit AppEvents::shared().openSettings(); }), "settings"),
        named(new RailButton("book", "Guide", [] { emit AppEvents::shared().openGuide(); }), "guide"),
        new RailButton("network", "Connections", [this] { emit m_app.connectionManagerRequested(); }),
        m_expand,
    }
        .spacing(4)
        .margins(0, 8)
        .attachTo(this);

    Theme::follow(this, [this] { refresh(); });
    Settings::shared().watch(Preferences::railExpanded, this, [this] { refresh(); });
    connect(&AppEvents::shared(), &AppEvents::switchConnection, this, &ActivityRail::showSwitcher);
}

void ActivityRail::refresh()
{
    const bool expanded = Settings::shared().get(Preferences::railExpanded);
    setFixedWidth(scaled(expanded ? 184 : narrowWidth));
    m_expand->setLook(expanded ? "chevron.left.2" : "chevron.right.2", expanded ? "Collapse" : "Expand");
    disconnect(m_transferWatch);
    if (ConnectionSession *session = m_app.activeSession()) {
        m_transferWatch = connect(session, &ConnectionSession::transferChanged, this, &ActivityRail::refresh);
        m_connection->setConnection(session->profile(), session->state());
        m_query->setSelected(session->showsDatabasePane());
        const auto &shown = session->selectedTab();
        const bool copying = session->transfer() && session->transfer()->isRunning();
        for (const auto &[button, kind] : m_areas) {
            button->setSelected(shown && shown->kind == kind);
            button->setBadge(kind == WorkspaceTab::Kind::compare && copying);
        }
    }
}

RailButton *ActivityRail::areaButton(const QString &symbol, const UIText &title, WorkspaceTab::Kind kind)
{
    auto *button = new RailButton(symbol, title, [this, kind] {
        if (ConnectionSession *session = m_app.activeSession())
            session->open({.kind = kind}, true);
    });
    m_areas.emplace_back(button, kind);
    return button;
}

void ActivityRail::showQueryArea()
{
    ConnectionSession *session = m_app.activeSession();
    if (session && session->showsDatabasePane())
        Settings::shared().toggle(Preferences::showSidebar);
    else if (session)
        session->openDataWorkspace();
}

void ActivityRail::showSwitcher()
{
    if (!isVisible() || (m_switcher && m_switcher->isVisible()))
        return;
    m_switcher = new ConnectionSwitcher(m_connection, m_app);
    m_switcher->show();
}

} // namespace tovra
