#include "Tovra/Workspace/Hub.h"

#include "Tovra/Kit/Choices.h"
#include "Tovra/Kit/Label.h"
#include "tests/support/widgets/AppWindow.h"

#include <QMenuBar>

namespace tovra::test {
namespace {

using Kind = WorkspaceTab::Kind;

class HubTest : public testing::Test
{
protected:
    SegmentedControl *bar() { return find<SegmentedControl>(app.page<Hub>(), "hubSections"); }
    QString section() { return bar()->items().value(bar()->currentIndex()); }

    TestDatabase database;
    AppWindow app{database.profile()};
};

TEST_F(HubTest, EachHubKeepsItsSectionInTheSessionAcrossClosing)
{
    app.session().open({.kind = Kind::server}, true);
    EXPECT_EQ(bar()->items(), (QStringList{"Dashboard", "Processes", "Variables", "Status", "Users", "Console"}));
    EXPECT_EQ(section(), "Dashboard");
    EXPECT_TRUE(find<Label>(app.page<Hub>(), "serverVersion")->text().startsWith("MariaDB 10."));

    click(bar(), bar()->segmentRect(4).center());
    EXPECT_EQ(app.session().sections().server, ServerSection::users);
    app.session().close({.kind = Kind::server});
    app.session().open({.kind = Kind::server}, true);
    EXPECT_EQ(section(), "Users");

    app.session().open({.kind = Kind::console}, true);
    EXPECT_EQ(app.tabTitles().count("Server"), 1);
    EXPECT_EQ(section(), "Console");

    app.session().open({.kind = Kind::activity}, true);
    EXPECT_EQ(section(), "History");
    app.session().open({.kind = Kind::compare}, true);
    EXPECT_EQ(section(), "Structure");
    EXPECT_EQ(find<Label>(app.page<Hub>(), "sectionCaption")->text(), "Tables, views and routines that differ");
}

TEST_F(HubTest, ARailEntryOpensItsHub)
{
    click(app.window(), "Backups");
    ASSERT_TRUE(app.session().selectedTab());
    EXPECT_EQ(app.session().selectedTab()->kind, Kind::backups);
    EXPECT_EQ(section(), "Backups");
    EXPECT_FALSE(findVisible(app.page<Hub>(), "runningOperations"));
    snapshot(app.window(), "backups-hub");
}

TEST_F(HubTest, TheDatabaseMenuAndThePaletteReachEveryPlaceByKeys)
{
    auto *menuBar = find<QMenuBar>(app.window());
    const auto titles = [&](const QString &menu) {
        for (QAction *action : menuBar->actions()) {
            if (action->text().remove('&') == menu)
                return menuTitles(action->menu());
        }
        return QStringList();
    };
    EXPECT_EQ(titles("Database"), (QStringList{"Back Up…", "Restore…", "Activity", "Schema Compare & Sync…",
                                               "Transfer Data…", "Query Console", "-", "Manage Connections…",
                                               "Refresh Schema", "-", "New Table", "Server Processes & Variables"}));
    EXPECT_THAT(titles("Go"),
                testing::Not(testing::AnyOf(testing::Contains("Query Console"), testing::Contains("Backups"))));

    struct Case
    {
        const char *typed;
        Kind kind;
        QString section; // of the hub; empty for a tab without sections
    };
    for (const Case &place : {
             Case{"restore…", Kind::backups, "Restore"}, Case{"activity", Kind::backups, "History"},
             Case{"back up…", Kind::backups, "History"}, // its page stays as it was
             Case{"schema compare", Kind::compare, "Structure"}, Case{"transfer data", Kind::compare, "Transfer"},
             Case{"query console", Kind::server, "Console"}, Case{"server processes", Kind::server, "Console"},
             Case{"users", Kind::server, "Users"}, Case{"variables", Kind::server, "Variables"},
             Case{"diagram", Kind::erd, {}}, Case{"compare", Kind::compare, "Transfer"}, // the page last shown
         }) {
        press("⌘K");
        type(place.typed);
        press("↩");
        ASSERT_TRUE(app.session().selectedTab()) << place.typed;
        EXPECT_EQ(app.session().selectedTab()->kind, place.kind) << place.typed;
        if (!place.section.isEmpty()) {
            EXPECT_EQ(section(), place.section) << place.typed;
        }
    }
}

TEST_F(HubTest, TheEmptyWorkspaceAndTheRailStartByKeys)
{
    app.session().close(*app.session().selectedTab());
    settle();
    QWidget *empty = findVisible(app.window(), "emptyWorkspace");
    ASSERT_TRUE(empty);
    snapshot(app.window(), "empty-workspace");

    struct Case
    {
        const char *tile;
        Kind kind;
        QString section;
    };
    for (const Case &tile : {Case{"New Table", Kind::newTable, {}}, Case{"Back Up", Kind::backups, "Backups"},
                             Case{"Restore", Kind::backups, "Restore"}, Case{"New Query", Kind::query, {}}}) {
        while (!app.session().tabs().empty())
            app.session().close(app.session().tabs().front());
        settle();
        QAbstractButton *button = drive::button(empty, tile.tile);
        button->setFocus(Qt::TabFocusReason);
        press("↩");
        ASSERT_TRUE(app.session().selectedTab()) << tile.tile;
        EXPECT_EQ(app.session().selectedTab()->kind, tile.kind) << tile.tile;
        if (!tile.section.isEmpty()) {
            EXPECT_EQ(section(), tile.section) << tile.tile;
        }
    }

    // Return presses a rail button that has the focus, as Space does.
    for (const char *key : {"↩", "Space"}) {
        app.session().open({.kind = Kind::server}, true);
        drive::button(find(app.window(), "rail"), "Diagram")->setFocus(Qt::TabFocusReason);
        press(key);
        EXPECT_EQ(app.session().selectedTab()->kind, Kind::erd) << key;
    }
}

} // namespace
} // namespace tovra::test
