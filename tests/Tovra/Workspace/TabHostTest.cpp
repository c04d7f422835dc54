#include "Tovra/Designer/TableDesigner.h"
#include "Tovra/Editor/FindBar.h"
#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/ObjectDocument.h"
#include "Tovra/Model/SidebarList.h"
#include "Tovra/ObjectEditor/ObjectEditor.h"
#include "Tovra/Query/QueryTab.h"
#include "TovraCore/Platform/Settings.h"
#include "tests/support/widgets/AppWindow.h"
#include "tests/support/widgets/GridDriver.h"

#include <QScreen>
#include <QStackedLayout>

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

TEST_F(TabHostTest, ACreatedDraftsTabBecomesTheTabOfWhatItMadeAndTheSidebarFindsIt)
{
    const QString db = database.name();
    struct Case
    {
        const char *create;
        WorkspaceTab made;
        QString title;
        const char *reopen; ///< in the context menu of the sidebar's row
    };
    const Case cases[] = {
        {"New Table", WorkspaceTab::design(db, "new_table"), "new_table — structure", "Structure"},
        {"New View", WorkspaceTab::object(ObjectKind::view, db, "new_view"), "new_view (view)", "Edit View"},
        {"New Procedure", WorkspaceTab::object(ObjectKind::procedure, db, "new_procedure"), "new_procedure (procedure)",
         "Edit"},
        {"New Function", WorkspaceTab::object(ObjectKind::function, db, "new_function"), "new_function (function)",
         "Edit"},
        {"New Trigger", WorkspaceTab::object(ObjectKind::trigger, db, "new_trigger"), "new_trigger (trigger)", "Edit"},
        {"New Event", WorkspaceTab::object(ObjectKind::event, db, "new_event"), "new_event (event)", "Edit"},
    };
    Settings::shared().set(SidebarList::collapsedSetting, QString()); // triggers and events show
    QWidget *sidebar = find(app.window(), "sidebar");
    auto *rows = find<RowList>(sidebar, "objects");
    const auto shown = [&] {
        return static_cast<QStackedLayout *>(find(app.window(), "tabHost")->layout())->currentWidget();
    };
    for (const Case &draft : cases) {
        click(sidebar, "New");
        choose(openMenu(), {draft.create});
        const QPointer<QWidget> page = shown();
        click(page, "apply");
        if (draft.made.kind == WorkspaceTab::Kind::design)
            click(awaitSheet(), "confirm");
        ASSERT_TRUE(eventually([&] { return app.session().hasTab(draft.made); })) << draft.create << ' ' << app.toast();
        EXPECT_TRUE(app.tabTitles().contains(draft.title)) << app.tabTitles().join(", ");
        EXPECT_FALSE(app.tabTitles().join('\n').contains("New ")) << app.tabTitles().join(", ");

        const size_t open = app.session().tabs().size();
        ASSERT_TRUE(eventually([&] { return rowTitles(rows).contains(draft.made.name); }))
            << draft.create << rowTitles(rows).join(", ").toStdString();
        choose(contextMenu(rows, rowPoint(rows, draft.made.name)), {draft.reopen});
        EXPECT_EQ(app.session().selectedTab(), draft.made) << draft.create;
        EXPECT_EQ(app.session().tabs().size(), open) << draft.create;
        EXPECT_EQ(shown(), page) << draft.create;
    }
    snapshot(app.window(), "created-object-tab");

    // A rename takes the tab along too, and the same editor goes on showing it.
    const WorkspaceTab view = WorkspaceTab::object(ObjectKind::view, db, "new_view");
    app.session().open(view, true);
    QWidget *editor = shown();
    auto *text = find<SQLEditor>(editor);
    text->setText(text->text().replace("`new_view`", "`recent`"));
    click(editor, "apply");
    const WorkspaceTab renamed = WorkspaceTab::object(ObjectKind::view, db, "recent");
    ASSERT_TRUE(eventually([&] { return app.session().selectedTab() == renamed; })) << app.toast();
    EXPECT_FALSE(app.session().hasTab(view));
    EXPECT_EQ(shown(), editor);
    EXPECT_EQ(app.session().objectDoc(renamed).name(), "recent");
    EXPECT_TRUE(app.tabTitles().contains("recent (view)"));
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

// Switching to a tab of another connection shows that connection once, with that tab: the page it showed before does
// not come up on the way, one drawing paints every widget at most once, and what did not change is not painted.
TEST_F(TabHostTest, ASwitchToAnotherConnectionShowsOnlyTheTabAskedForAndPaintsEachWidgetOnce)
{
    ConnectionSession &first = app.session();
    const WorkspaceTab query = first.selectedTab().value();
    const QPointer<QWidget> table = openTable(app, "runs");
    ConnectionProfile other = sandboxProfile(database.name());
    other.name = "Other";
    ConnectionSession &second = app.open(other);
    app.model().activate(second, second.selectedTab().value());
    settle();
    const auto shown = [&] {
        return static_cast<QStackedLayout *>(find(app.window(), "tabHost")->layout())->currentWidget();
    };
    ASSERT_FALSE(shown() == table);

    struct Watch : QObject
    {
        std::map<QWidget *, int> paints;
        std::set<QObject *> shown;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++paints[static_cast<QWidget *>(object)];
            else if (event->type() == QEvent::Show)
                shown.insert(object);
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    app.model().activate(first, query);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(app.window(), QEvent::UpdateRequest);
    qApp->removeEventFilter(&watch);

    QWidget *page = shown();
    EXPECT_TRUE(dynamic_cast<QueryTab *>(page));
    EXPECT_FALSE(watch.shown.contains(table.get())) << "the table tab came up on the way";
    EXPECT_TRUE(watch.paints.contains(find<SQLEditor>(page)->textView().viewport())) << "the editor wasn't drawn";
    for (const auto &[widget, count] : watch.paints)
        EXPECT_EQ(count, 1) << widget->metaObject()->className() << " " << widget->objectName().toStdString();
    // Both connections have the same look, so what shows neither of them stays as it was drawn.
    for (const char *name : {"quickOpen", "newQuery", "expandRail"})
        EXPECT_FALSE(watch.paints.contains(find(app.window(), name))) << name;
    // What is on the screen after each switch is what drawing the window afresh gives.
    for (ConnectionSession *session : {&second, &first}) {
        app.model().activate(*session, session->selectedTab().value());
        settle();
        const auto pixels = [](const QPixmap &picture) {
            return picture.toImage().convertToFormat(QImage::Format_RGB32);
        };
        EXPECT_TRUE(pixels(app.window()->screen()->grabWindow(app.window()->winId())) == pixels(app.window()->grab()))
            << session->profile().name.toStdString();
    }
}

} // namespace
} // namespace tovra::test
