#include "Tovra/Model/Preferences.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

std::optional<int> pane(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    const auto selects = [&session](WorkspaceTab::Kind kind) {
        return [&session, kind] { return session.selectedTab() && session.selectedTab()->kind == kind; };
    };

    session.open({.kind = WorkspaceTab::Kind::backups}, true);
    awaitState(selects(WorkspaceTab::Kind::backups));
    pause(1.0);
    log("backups: pane=" + flag(session.showsDatabasePane()));
    Snapshots::capture("pane-backups", folder);

    session.openDataWorkspace();
    awaitState([&session] { return session.showsDatabasePane(); });
    pause(1.0);
    log("query rail: tab=" + tabText(session.selectedTab()) + " pane=" + flag(session.showsDatabasePane()));
    Snapshots::capture("pane-query", folder);

    Settings::shared().set(Preferences::showSidebar, false);
    pause(1.0);
    Snapshots::capture("pane-hidden", folder);
    Settings::shared().remove(Preferences::showSidebar.name.text());
    return 0;
}

} // namespace tovra::UITest
