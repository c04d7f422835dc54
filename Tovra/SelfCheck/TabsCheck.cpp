#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

namespace {

QString activeName(AppModel &app)
{
    ConnectionSession *session = app.activeSession();
    return session ? session->profile().name : QString("-");
}

} // namespace

std::optional<int> tabsFollowConnection(AppModel &app)
{
    const std::optional<QString> folder = optionalOutputFolder();
    if (app.connections().size() < 2)
        return 1;
    const ConnectionProfile a = app.connections()[0], b = app.connections()[1];
    const WorkspaceTab customers = WorkspaceTab::table("shop", "customers");
    const WorkspaceTab invoices = WorkspaceTab::table("billing", "invoices");

    app.open(a);
    pause(2.5);
    ConnectionSession &first = connectedSession(app, a);
    first.open(customers, true);
    useDatabase(first, "billing");
    first.open(invoices, true);
    pause(0.8);
    log("A after opening invoices: db=" + first.schema());
    app.activate(first, customers);
    pause(1.0);
    log("clicked A:customers → db=" + first.schema() + " (expect shop)");

    app.open(b);
    pause(2.5);
    ConnectionSession &second = connectedSession(app, b);
    second.open(invoices, true);
    pause(0.8);
    QStringList tabs;
    for (const OpenTab &tab : app.openTabs())
        tabs << tab.session->profile().name + ':' + tab.tab.id();
    log("active=" + activeName(app) + ", open tabs: " + list(tabs));
    app.activate(first, invoices);
    pause(1.0);
    log("clicked A:invoices → active=" + activeName(app) + " db=" + first.schema() + " (expect Staging, billing)");

    if (folder)
        Snapshots::capture("tabs", *folder);
    return 0;
}

} // namespace tovra::UITest
