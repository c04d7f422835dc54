#include "Tovra/Workspace/Hub.h"

#include "Tovra/Kit/Choices.h"
#include "Tovra/Kit/Label.h"
#include "tests/support/widgets/AppWindow.h"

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

} // namespace
} // namespace tovra::test
