#include "Tovra/Model/DataCompareState.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

namespace {

const QStringList fixture = {
    "DROP DATABASE IF EXISTS hub_a",
    "DROP DATABASE IF EXISTS hub_b",
    "CREATE DATABASE hub_a",
    "CREATE DATABASE hub_b",
    "CREATE TABLE hub_a.items (id INT PRIMARY KEY, name VARCHAR(10))",
    "CREATE TABLE hub_b.items LIKE hub_a.items",
    "INSERT INTO hub_a.items VALUES (1,'a'),(2,'b'),(3,'c')",
    "INSERT INTO hub_b.items VALUES (1,'a'),(2,'B'),(9,'x')",
};

} // namespace

std::optional<int> hubs(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    const auto selects = [&session](WorkspaceTab::Kind kind) {
        return [&session, kind] { return session.selectedTab() && session.selectedTab()->kind == kind; };
    };
    loadFixture(session, fixture, "hub_a");

    session.newQuery("SELECT * FROM items");
    session.open({.kind = WorkspaceTab::Kind::restore}, true);
    awaitState(selects(WorkspaceTab::Kind::backups));
    pause(1.0);
    log("restore routed to: " + tabText(session.selectedTab()) + " section=" + rawValue(session.sections().backup));
    Snapshots::capture("hub-backups", folder);

    DataCompareState &compare = session.dataCompare();
    compare.setSource({session.profile(), "hub_a"});
    compare.setTarget({session.profile(), "hub_b"});
    HubSections sections = session.sections();
    sections.sync = SyncSection::data;
    session.setSections(sections);
    session.open({.kind = WorkspaceTab::Kind::compare}, true);
    awaitState([&compare] { return !compare.tables().isEmpty(); });
    pause(2.0);
    Snapshots::capture("hub-data-before", folder);
    log("data tables: " + list(compare.tables()));

    session.open({.kind = WorkspaceTab::Kind::console}, true);
    awaitState(selects(WorkspaceTab::Kind::server));
    pause(1.0);
    log("console routed to: " + tabText(session.selectedTab()) + " section=" + rawValue(session.sections().server)
        + " tabs=" + QString::number(session.tabs().size()));
    Snapshots::capture("hub-console", folder);
    return 0;
}

} // namespace tovra::UITest
