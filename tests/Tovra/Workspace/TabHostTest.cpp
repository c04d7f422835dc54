#include "Tovra/Designer/TableDesigner.h"
#include "Tovra/Editor/FindBar.h"
#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/DesignState.h"
#include "Tovra/Model/ObjectDocument.h"
#include "Tovra/Model/SidebarList.h"
#include "Tovra/ObjectEditor/ObjectEditor.h"
#include "Tovra/Query/QueryTab.h"
#include "TovraCore/Platform/Settings.h"
#include "tests/support/widgets/AppWindow.h"
#include "tests/support/widgets/GridDriver.h"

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

// A tab whose page was let go is built again at the size it shows at, and drawn once: not first at the size a new
// widget has, nor again for the page that the switch lets go.
TEST_F(TabHostTest, APageBuiltAgainIsDrawnOnceAtItsSize)
{
    std::vector<WorkspaceTab> tabs;
    for (int number = 1; number <= 10; ++number) {
        if (number > 1)
            press("⌘T");
        type(QString::number(number));
        tabs.push_back(app.session().selectedTab().value());
    }
    settle();

    struct Watch : QObject
    {
        std::map<QObject *, std::vector<QSize>> paints;
        bool eventFilter(QObject *object, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                paints[object].push_back(static_cast<QWidget *>(object)->size());
            return false;
        }
    } watch;
    const QSize room = find(app.window(), "tabHost")->size();
    // The first tab's page is long gone, and showing it lets the oldest kept one go.
    qApp->installEventFilter(&watch);
    app.model().activate(app.session(), tabs.front());
    settle();
    qApp->removeEventFilter(&watch);

    auto *page = app.page<QueryTab>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->document().text(), "1");
    EXPECT_EQ(watch.paints[page], std::vector{room});
    QWidget *text = page->editor().textView().viewport();
    EXPECT_EQ(watch.paints[text], std::vector{text->size()});
    // What is on the screen is what drawing the window afresh gives.
    EXPECT_TRUE(showsAsDrawnAfresh(app.window()));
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

TEST_F(TabHostTest, ATabWhoseObjectAnotherDraftMadeAgainKeepsItsUnsavedChangesAsADraft)
{
    const QString db = database.name();
    database.run("CREATE VIEW edited AS SELECT n FROM runs; CREATE VIEW untouched AS SELECT n FROM runs;"
                 "CREATE TABLE redesigned (id INT PRIMARY KEY); CREATE TABLE restructured (id INT PRIMARY KEY)");
    using enum WorkspaceTab::Kind;
    struct Case
    {
        WorkspaceTab shown; ///< what holds the changes, if any
        WorkspaceTab made;  ///< the tab of what the draft creates
        bool changed;
        int moreTabs; ///< once the draft has created it
    };
    const Case cases[] = {
        {WorkspaceTab::object(ObjectKind::view, db, "edited"), WorkspaceTab::object(ObjectKind::view, db, "edited"),
         true, 0},
        {WorkspaceTab::object(ObjectKind::view, db, "untouched"),
         WorkspaceTab::object(ObjectKind::view, db, "untouched"), false, -1},
        // The created table's tab opens as well.
        {WorkspaceTab::design(db, "redesigned"), WorkspaceTab::design(db, "redesigned"), true, 1},
        // The table tab shows the created table's structure, and the kept draft gets a tab of its own.
        {WorkspaceTab::table(db, "restructured"), WorkspaceTab::design(db, "restructured"), true, 1},
    };
    const auto shown = [&] {
        return static_cast<QStackedLayout *>(find(app.window(), "tabHost")->layout())->currentWidget();
    };
    const QString editedText = "CREATE VIEW edited AS SELECT n * 2 AS twice FROM runs";
    for (const Case &open : cases) {
        app.session().open(open.shown, true);
        if (open.shown.kind == table)
            pick(find(shown(), "mode"), "Structure");
        auto *designer = dynamic_cast<TableDesigner *>(shown());
        if (open.shown.kind == table)
            designer = find<TableDesigner>(shown());
        if (designer) {
            ASSERT_TRUE(eventually([&] { return designer->state().original().has_value(); }));
            click(designer, "Add Column");
        } else {
            ObjectDocument &document = app.session().objectDoc(open.shown);
            ASSERT_TRUE(eventually([&] { return document.isLoaded(); }));
            if (open.changed)
                find<SQLEditor>(shown())->setText(editedText);
        }
    }
    // Gone from elsewhere, while the tabs stay open.
    database.run("DROP VIEW edited, untouched; DROP TABLE redesigned, restructured");

    QWidget *sidebar = find(app.window(), "sidebar");
    for (const Case &made : cases) {
        click(sidebar, "New");
        choose(openMenu(), {made.made.kind == design ? "New Table" : "New View"});
        const WorkspaceTab draft = *app.session().selectedTab();
        const size_t open = app.session().tabs().size();
        if (made.made.kind == design) {
            fill(find(shown(), "newTableName"), made.made.name);
            click(shown(), "apply");
            click(awaitSheet(), "confirm");
        } else {
            find<SQLEditor>(shown())->setText("CREATE VIEW " + made.made.name + " AS SELECT 1 AS one");
            click(shown(), "apply");
        }
        ASSERT_TRUE(eventually([&] { return !app.session().hasTab(draft); })) << made.made.name << ' ' << app.toast();
        EXPECT_TRUE(app.session().hasTab(made.made));
        // Only a tab without changes made way for the draft that took its identity.
        EXPECT_EQ(app.session().tabs().size(), open + made.moreTabs) << made.made.name;
    }
    app.session().open(WorkspaceTab::table(db, "restructured"), true);
    EXPECT_EQ(find<TableDesigner>(shown())->state().table(), "restructured") << "not the kept draft";

    // The kept ones are drafts of their own kind, each on its own page, holding what was typed.
    std::vector<WorkspaceTab> drafts;
    std::ranges::copy_if(app.session().tabs(), std::back_inserter(drafts),
                         [](const WorkspaceTab &tab) { return tab.kind == newObject || tab.kind == newTable; });
    ASSERT_EQ(drafts.size(), 3U) << app.tabTitles().join(", ");
    app.session().open(drafts[0], true);
    EXPECT_EQ(drafts[0].objectKind, ObjectKind::view);
    EXPECT_EQ(find<SQLEditor>(shown())->text(), editedText);
    EXPECT_TRUE(shows(shown(), "Another tab created view edited. Your changes stay here, in a new view."));
    // Said as a note: nothing failed.
    EXPECT_EQ(app.session().objectDoc(drafts[0]).error(), std::nullopt);
    snapshot(app.window(), "kept-view-draft");
    // A draft creates: it doesn't replace the view that the other tab made.
    click(shown(), "apply");
    ObjectDocument &kept = app.session().objectDoc(drafts[0]);
    ASSERT_TRUE(eventually([&] { return !kept.isSaving(); }));
    EXPECT_THAT(kept.error().value_or(""), Has("already exists"));
    EXPECT_EQ(database.value("SELECT one FROM edited"), "1");
    EXPECT_EQ(kept.text(), editedText);

    for (const WorkspaceTab &tab : {drafts[1], drafts[2]}) {
        app.session().open(tab, true);
        const DesignState &design = *app.session().existingDesignState(tab);
        EXPECT_EQ(&dynamic_cast<TableDesigner *>(shown())->state(), &design);
        EXPECT_TRUE(design.isNew());
        EXPECT_EQ(design.error(), "");
        EXPECT_THAT(design.note(), Has("Your changes stay here, in a new table."));
        EXPECT_EQ(design.design().columns.size(), 2U) << "the column that was added";
        EXPECT_TRUE(app.tabTitles().contains(design.design().name));
    }
    snapshot(app.window(), "kept-table-draft");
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
        EXPECT_TRUE(showsAsDrawnAfresh(app.window())) << session->profile().name.toStdString();
    }
}

} // namespace
} // namespace tovra::test
