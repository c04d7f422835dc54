#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

namespace {

/// Each tab's id, with a pushpin behind those that are pinned.
QStringList tabsWithPins(const ConnectionSession &session)
{
    QStringList ids;
    for (const WorkspaceTab &tab : session.tabs())
        ids << tab.id() + (session.isPinned(tab) ? "📌" : "");
    return ids;
}

/// Each tab's id, but a query tab as "query(<its text>)".
QStringList tabsWithText(const ConnectionSession &session)
{
    QStringList labels;
    for (const WorkspaceTab &tab : session.tabs()) {
        const QueryDocument *document = session.queryDoc(tab);
        labels << (tab.kind == WorkspaceTab::Kind::query ? "query(" + (document ? document->text() : "?") + ')'
                                                         : tab.id());
    }
    return labels;
}

} // namespace

std::optional<int> pins(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    session.use("shop");
    awaitState([&session] { return session.schema() == "shop"; });

    session.newQuery("SELECT * FROM orders WHERE total > 100;");
    const WorkspaceTab queryTab = *session.selectedTab();
    const WorkspaceTab orders = WorkspaceTab::table("shop", "orders");
    session.open(WorkspaceTab::table("shop", "customers"), true);
    session.open(orders, false);
    session.open({.kind = WorkspaceTab::Kind::server}, true);
    session.togglePin(orders);
    session.togglePin(queryTab);
    pause(0.6);
    log("tabs: " + list(tabsWithPins(session)) + " preview=" + tabID(session.previewTab()));
    Snapshots::capture("1-pinned", folder);

    for (const OpenTab &open : app.openTabs()) {
        if (!open.session->isPinned(open.tab))
            open.session->close(open.tab);
    }
    session.open(WorkspaceTab::table("shop", "customers"), false);
    session.open(WorkspaceTab::table("analytics", "x"), false);
    log("after close all + previews: " + list(tabsWithPins(session)));

    if (QueryDocument *document = session.queryDoc(queryTab))
        document->setText("SELECT 42;");
    session.savePinnedTabs();
    const ConnectionSession restored(session.profile());
    const auto pinned = std::ranges::count_if(restored.tabs(), [&](const auto &tab) { return restored.isPinned(tab); });
    log("restored: " + list(tabsWithText(restored)) + " pinned=" + QString::number(pinned));
    Snapshots::capture("2-after-close-all", folder);
    return 0;
}

} // namespace tovra::UITest
