#include "Tovra/Editor/FindBar.h"
#include "Tovra/Query/QueryTab.h"
#include "tests/support/widgets/AppWindow.h"

namespace tovra::test {
namespace {

class TabHostTest : public testing::Test
{
protected:
    QString text() { return app.session().selectedQueryDoc()->text(); }

    TestDatabase database{"CREATE TABLE runs (n INT)"};
    AppWindow app{database.profile()};
};

TEST_F(TabHostTest, KeepsTheEightLatestTabsAndBuildsAnOlderOneAgainFromItsDocument)
{
    std::vector<QPointer<QueryTab>> pages;
    for (int number = 1; number <= 9; ++number) {
        if (number > 1)
            press("⌘T");
        type(QString::number(number));
        pages.emplace_back(app.page<QueryTab>());
    }
    EXPECT_FALSE(pages[0]);

    press("⌘2");
    EXPECT_EQ(app.page<QueryTab>(), pages[1]);
    type("2");
    EXPECT_EQ(text(), "22");

    press("⌘1");
    type("1");
    EXPECT_EQ(text(), "11");
    EXPECT_TRUE(pages[1]);
    EXPECT_FALSE(pages[2]);
}

TEST_F(TabHostTest, TheEditMenuReachesTheEditorOfTheShownTab)
{
    type("12345");
    for (const char *command : {"Select All", "Cut", "Paste", "Paste"})
        choose(app.window(), {"Edit", command});
    EXPECT_EQ(text(), "1234512345");

    press("⌘T");
    press("⌘F");
    EXPECT_TRUE(find<FindBar>(app.page<QueryTab>())->isAncestorOf(focused()));
    press("⌘1");
    EXPECT_FALSE(findVisible<FindBar>(app.window()));
}

TEST_F(TabHostTest, ARunAskedForWhileDisconnectedDoesNotFireOnReconnecting)
{
    app.session().selectedQueryDoc()->setText("INSERT INTO runs VALUES (1)");
    app.session().disconnectFromServer();
    press("⌘E");
    press("⇧⌘E");
    press("↩");
    app.awaitConnected();

    app.session().selectedQueryDoc()->setText("INSERT INTO runs VALUES (2)");
    press("⌘E");
    ASSERT_TRUE(eventually([&] { return database.rows("SELECT n FROM runs").contains("2"); }));
    EXPECT_EQ(database.rows("SELECT n FROM runs"), QStringList{"2"});
}

} // namespace
} // namespace tovra::test
