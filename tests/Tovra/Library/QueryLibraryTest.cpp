#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Library/HistoryPanel.h"
#include "Tovra/Library/LibraryActions.h"
#include "Tovra/Library/LibraryList.h"
#include "Tovra/Library/SavedQueriesList.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/widgets/Driver.h"

#include <QHelpEvent>
#include <QMimeData>
#include <QToolTip>

namespace tovra::test {

namespace {

class QueryLibraryTest : public testing::Test
{
protected:
    QueryLibraryTest()
    {
        Column{Row{stretch, anchor}, stretch}.margins(12).attachTo(&window);
        showWindow(window, {960, 600});
    }

    void seed()
    {
        app.setSnippets({
            {.name = "Revenue by country",
             .sql = "SELECT country, SUM(total) FROM orders",
             .folder = "Reports/Monthly"},
            {.name = "orders for customer",
             .sql = "\n  SELECT * FROM orders\nWHERE a = :id AND b = :from",
             .folder = "Reports"},
            {.name = "Kill long queries", .sql = "SHOW PROCESSLIST", .folder = "Admin", .connectionID = profile.id},
            {.name = "Someone else's", .sql = "SELECT 0", .folder = "Admin", .connectionID = QUuid::createUuid()},
            {.name = "Scratch", .sql = "SELECT NOW();"},
        });
        app.setSnippetFolders({"Archive"});
    }

    Popover *open()
    {
        return showQueryLibrary(anchor, app, document, [this](const QString &script) { ran << script; });
    }

    LibraryList *list() { return find<LibraryList>(topPopover()); }

    void chooseFor(const QString &title, const QStringList &path)
    {
        choose(contextMenu(list(), rowPoint(list(), title)), path);
    }

    void clickAction(const QString &title, int action)
    {
        click(list(), list()->actionArea(int(rowTitles(list()).indexOf(title)), action).center());
    }

    bool drop(const QString &payload, QPoint point)
    {
        QMimeData data;
        data.setText(payload);
        QDragEnterEvent enter(point, Qt::MoveAction, &data, Qt::LeftButton, {});
        QDropEvent drop(point, Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(list()->viewport(), &enter);
        return enter.isAccepted() && QApplication::sendEvent(list()->viewport(), &drop) && drop.isAccepted();
    }

    /// What the next launch finds, as "folder:name".
    static QStringList stored()
    {
        QStringList names;
        for (const Snippet &snippet : Snippet::store().load())
            names << snippet.folder + ':' + snippet.name;
        return names;
    }

    /// Waits until the saved queries are written so, which happens on another thread.
    [[nodiscard]] static testing::AssertionResult stores(const QStringList &expected)
    {
        if (eventually([&] { return stored() == expected; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "stored: " << stored().join(", ").toStdString();
    }

    AppModel app;
    const ConnectionProfile profile{.name = "Shop"};
    ConnectionSession session{profile};
    QueryDocument &document = session.newQuery();
    Surface window;
    Button *anchor = new Button("History");
    QStringList ran;
};

TEST_F(QueryLibraryTest, SavesIntoANewFolderThenUpdatesOrCopies)
{
    saveQuery(&window, app, document);
    EXPECT_FALSE(topSheet());

    document.setText("\n SELECT * FROM orders WHERE id = :id OR id = :Other\n");
    saveQuery(&window, app, document);
    EXPECT_TRUE(shows(awaitSheet(), "Asks for :id, :Other each time it runs."));
    type("  Orders ");
    click(topSheet(), "New folder");
    type("Finance / Monthly/");
    click(topSheet(), "Only show for Shop");
    snapshot(&window, "save-query");
    press("↩");
    ASSERT_TRUE(eventually([&] { return app.toast().has_value(); }));
    EXPECT_EQ(app.toast()->message, "Saved “Orders” in Finance/Monthly");
    EXPECT_EQ(document.title(), "Orders");
    const Snippet first = app.snippets().at(0);
    EXPECT_EQ(first.sql, document.text().trimmed());
    EXPECT_EQ(first.connectionID, profile.id);

    document.setText("SELECT 2");
    saveQuery(&window, app, document);
    EXPECT_TRUE(shows(awaitSheet(), "Update saved query"));
    snapshot(&window, "update-query");
    press("↩");
    EXPECT_TRUE(stores({"Finance/Monthly:Orders"}));

    document.setText("SELECT 3");
    saveQuery(&window, app, document);
    click(awaitSheet(), "Save as a new query (keep the original)");
    press("↩");
    EXPECT_TRUE(stores({"Finance/Monthly:Orders", "Finance/Monthly:Orders 2"}));
    AppModel restarted;
    EXPECT_TRUE(restarted.snippets().empty());
    ASSERT_TRUE(eventually([&] { return restarted.hasSnippets(); }));
    EXPECT_EQ(restarted.snippets().at(0).sql, "SELECT 2");
    EXPECT_EQ(restarted.snippets().at(0).id, first.id);
    EXPECT_EQ(restarted.snippets().at(1).id, document.savedID());
}

/// The library is read when first needed: a save sheet opened before that takes the keys typed at once, and the
/// query goes in beside those stored, under a name that none of them has.
TEST_F(QueryLibraryTest, SavingBeforeTheLibraryIsReadKeepsWhatItHolds)
{
    Snippet::store().save({{.name = "Orders", .sql = "SELECT 1"}});
    document.setText("SELECT 2");
    saveQuery(&window, app, document);
    type("orders\n");
    EXPECT_TRUE(stores({":Orders", ":orders 2"}));
}

/// A long query is copied apart from the editor's text, and saved exactly as it stood when the sheet opened: CR LFs
/// kept, its ends trimmed, an edit made meanwhile left out, also when Save comes before the copy is in, and when the
/// editor ends right after Save.
TEST_F(QueryLibraryTest, SavesALongQueryAsItStoodWhenAsked)
{
    const QString script = "\n " + QString("SELECT 1;\r\n").repeated(40'000) + "SELECT 'end';\n\n";
    for (const bool editorEnds : {false, true}) {
        QueryDocument &query = editorEnds ? session.newQuery() : document;
        std::optional<QueryEditor> editor(std::in_place, query);
        query.setText(script);
        ASSERT_TRUE(eventually([&] { return !editor->isLoading(); }));
        saveQuery(&window, app, query);
        // With no event between, the copy has yet to start when the editor ends, as when its tab closes.
        if (editorEnds)
            editor.reset();
        else
            ASSERT_TRUE(editor->replaceSpan(0, 0, "x"));
        const QString name = editorEnds ? "Closed" : "Long";
        type(name + "\n");
        ASSERT_TRUE(eventually([&] { return app.snippets().size() == (editorEnds ? 2u : 1u); })) << name.toStdString();
        const auto saved = std::ranges::find(app.snippets(), name, &Snippet::name);
        ASSERT_NE(saved, app.snippets().end());
        EXPECT_EQ(saved->sql, script.trimmed()) << name.toStdString();
        EXPECT_EQ(query.text(), (editorEnds ? "" : "x") + script);
        EXPECT_EQ(query.title(), name);
    }
}

TEST_F(QueryLibraryTest, NamesAQueryAfterItsFirstLineAndCancelLeavesNothing)
{
    document.setText("SELECT id, email, created_at, country_id FROM customers\nLIMIT 1");
    saveQuery(&window, app, document);
    click(awaitSheet(), "New folder");
    type("Never");
    press("Esc");
    saveQuery(&window, app, document);
    click(awaitSheet(), "Save");
    EXPECT_TRUE(stores({":SELECT id, email, created_at, country_id"}));
    EXPECT_EQ(app.queryFolders(), QStringList{});
}

TEST_F(QueryLibraryTest, AFailedWriteIsShownAndTheQueryStaysInMemory)
{
    QDir(TovraPaths::scripts()).removeRecursively();
    Files::writeAtomically(TovraPaths::scripts(), "a file where a folder belongs");
    document.setText("SELECT 1");
    saveQuery(&window, app, document);
    click(awaitSheet(), "Save");
    ASSERT_TRUE(eventually([&] { return app.toast().has_value(); }));
    EXPECT_TRUE(app.toast()->isError);
    EXPECT_THAT(app.toast()->message, Has("Couldn't save"));
    open();
    EXPECT_EQ(rowTitles(list()), QStringList{"SELECT 1"});
}

TEST_F(QueryLibraryTest, ShowsThisConnectionsTreeCollapsesAndSearches)
{
    EXPECT_TRUE(shows(open(), "No saved queries yet"));
    EXPECT_FALSE(button(topPopover(), "Save Current")->isEnabled());
    snapshot(&window, "library-empty");
    seed();
    document.setText("x");
    EXPECT_TRUE(button(topPopover(), "Save Current")->isEnabled());
    EXPECT_EQ(rowTitles(list()), (QStringList{"Admin", "Kill long queries", "Archive", "Reports", "Monthly",
                                              "Revenue by country", "orders for customer", "Scratch"}));
    snapshot(&window, "library");

    clickRow(list(), "Reports");
    press("Esc");
    open();
    EXPECT_EQ(rowTitles(list()), (QStringList{"Admin", "Kill long queries", "Archive", "Reports", "Scratch"}));
    EXPECT_EQ(list()->row(0).trailing + list()->row(3).trailing, "12");

    type("REPORT");
    EXPECT_EQ(rowTitles(list()), (QStringList{"orders for customer", "Revenue by country"}));
    EXPECT_EQ(list()->row(0).subtitle, "Reports · SELECT * FROM orders");
    snapshot(&window, "library-search");
}

TEST_F(QueryLibraryTest, InsertsRunsAndOpensAndThenCloses)
{
    seed();
    document.setText(" \n");
    open();
    clickRow(list(), "Scratch");
    EXPECT_EQ(document.text(), " \n");
    doubleClick(list(), rowPoint(list(), "Scratch"));
    EXPECT_FALSE(topPopover());
    open();
    type("kill\n");
    EXPECT_EQ(document.text(), "SELECT NOW();\n\nSHOW PROCESSLIST");

    open();
    clickAction("Scratch", 0);
    EXPECT_EQ(ran, QStringList{"SELECT NOW();"});

    open();
    chooseFor("Scratch", {"Open in New Tab"});
    EXPECT_EQ(session.selectedQueryDoc()->title(), "Scratch");
    EXPECT_EQ(session.selectedQueryDoc()->savedID(), app.snippets().back().id);

    click(open(), "Save Current");
    EXPECT_TRUE(shows(awaitSheet(), "Save query"));
    EXPECT_FALSE(topPopover());
}

TEST_F(QueryLibraryTest, OrganisesQueriesAndFolders)
{
    app.setSnippets({{.name = "A", .sql = "SELECT 1"}});
    click(open(), "New folder");
    type(" / \n");
    EXPECT_TRUE(topSheet());
    type("Finance\n");
    chooseFor("Finance", {"New Folder Inside…"});
    type("Q1 / Jan");
    snapshot(&window, "folder-name");
    press("↩");
    chooseFor("A", {"Duplicate"});
    chooseFor("A 2", {"Move to", "Finance/Q1/Jan"});
    EXPECT_TRUE(stores({":A", "Finance/Q1/Jan:A 2"}));

    const QString id = uuidText(app.snippets().front().id);
    EXPECT_FALSE(drop("SELECT 1", rowPoint(list(), "Q1")));
    EXPECT_TRUE(drop(id, rowPoint(list(), "Q1")));
    EXPECT_FALSE(drop(id, rowPoint(list(), "Q1")));
    EXPECT_FALSE(drop(id, rowPoint(list(), "A")));
    chooseFor("Finance", {"Rename…"});
    type("Money\n");
    chooseFor("Q1", {"Delete Folder (keep its queries)"});
    EXPECT_TRUE(stores({"Money:A", "Money/Jan:A 2"}));

    EXPECT_TRUE(drop(id, list()->viewport()->rect().bottomLeft()));
    chooseFor("A 2", {"Rename / Move…"});
    type("a");
    pick(find(topSheet(), "folder"), "Top level");
    click(topSheet(), "Save");
    chooseFor("A", {"Delete"});
    EXPECT_TRUE(stores({":a 2"}));
}

TEST_F(QueryLibraryTest, HistoryIsSearchedSavedDeletedAndInserted)
{
    pick(find(open(), "libraryTab"), "History");
    EXPECT_TRUE(shows(topPopover(), "No history yet"));
    press("Esc");
    app.editQueryHistory([id = profile.id](QueryHistory::Entries &entries) {
        entries = {
            {.sql = "SELECT *\n  FROM orders", .connectionID = id, .schema = "shop", .milliseconds = 12, .rows = 1000},
            {.sql = "SELECT nope", .connectionID = id, .schema = "shop", .error = "Unknown column 'nope' in 'SELECT'"},
            {.sql = "DELETE FROM orders", .connectionID = QUuid::createUuid(), .connectionName = "Staging", .rows = 1},
        };
    });
    EXPECT_TRUE(shows(open(), "SELECT nope"));
    EXPECT_EQ(rowTitles(list()), (QStringList{"SELECT * FROM orders", "SELECT nope"}));
    pick(find(topPopover(), "scope"), "All");
    snapshot(&window, "history");
    fill(find(topPopover(), "search"), "ORDERS");
    EXPECT_EQ(rowTitles(list()), (QStringList{"SELECT * FROM orders", "DELETE FROM orders"}));

    clickAction("DELETE FROM orders", 0);
    type("Wipe\n");
    EXPECT_TRUE(stores({":Wipe"}));
    clickAction("DELETE FROM orders", 1);
    EXPECT_TRUE(eventually([&] { return list()->count() == 1 && QueryHistory::load().size() == 2; }));

    EXPECT_EQ(document.text(), "");
    clickRow(list(), "SELECT * FROM orders");
    EXPECT_EQ(document.text(), "SELECT *\n  FROM orders");
    EXPECT_FALSE(topPopover());
}

/// A statement run while the history is open puts a row above the chosen one: Return still inserts the chosen one.
TEST_F(QueryLibraryTest, TheChosenHistoryEntryStaysChosenAsEntriesArrive)
{
    app.editQueryHistory([id = profile.id](QueryHistory::Entries &entries) {
        entries = {{.sql = "SELECT 1 AS newest", .connectionID = id}, {.sql = "SELECT 2 AS older", .connectionID = id}};
    });
    pick(find(open(), "libraryTab"), "History");
    find(topPopover(), "search")->setFocus();
    press("Down");
    press("Down");
    ASSERT_EQ(list()->row(list()->currentRow()).title, "SELECT 2 AS older");
    app.editQueryHistory([id = profile.id](QueryHistory::Entries &entries) {
        entries.insert(entries.begin(), {.sql = "SELECT 0 AS arrived", .connectionID = id});
    });
    ASSERT_TRUE(eventually([&] { return list()->count() == 3; }));
    EXPECT_EQ(list()->row(list()->currentRow()).title, "SELECT 2 AS older");
    press("Return");
    EXPECT_EQ(document.text(), "SELECT 2 AS older");
}

/// Statements of megabytes on one line: the window never searches them itself, and shows only their start.
TEST_F(QueryLibraryTest, AHistoryOfLongStatementsIsSearchedOnAWorkerAndShownByItsStart)
{
    const QString longOne = "SELECT '" + QString("x, ").repeated(700'000) + "needle' AS long_one";
    app.editQueryHistory([&](QueryHistory::Entries &entries) {
        entries = {{.sql = "SELECT 'needle' AS short_one", .connectionID = profile.id},
                   {.sql = longOne, .connectionID = profile.id, .error = "Out of memory; " + longOne},
                   {.sql = "SELECT 3", .connectionID = profile.id}};
    });
    pick(find(open(), "libraryTab"), "History");
    ASSERT_TRUE(eventually([&] {
        const auto *shown = findVisible<LibraryList>(topPopover());
        return shown && shown->count() == 3;
    }));

    snapshot(&window, "history-long");
    auto *panel = find<HistoryPanel>(topPopover());
    for (const auto &[search, found] : {std::pair("NEEDLE", 2), {"needle' AS", 2}, {"xx", 0}, {"", 3}}) {
        fill(find(topPopover(), "search"), search);
        EXPECT_EQ(panel->isSearching(), QString(search).size() > 0) << search;
        ASSERT_TRUE(eventually([&] { return !panel->isSearching(); }));
        EXPECT_EQ(list()->count(), found) << search;
    }

    const QPoint point = rowPoint(list(), list()->row(1).title);
    QHelpEvent hover(QEvent::ToolTip, point, list()->viewport()->mapToGlobal(point));
    QApplication::sendEvent(list()->viewport(), &hover);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    QToolTip::hideText();
    EXPECT_THAT(tip, Has("Out of memory; SELECT 'x, x, "));
    EXPECT_LT(tip.size(), 2000);
    EXPECT_THAT(list()->row(1).subtitle.size(), testing::Lt(500));
}

/// Saved queries of megabytes on one line: the window reads no whole text itself, for the search or the parameters.
TEST_F(QueryLibraryTest, LongSavedQueriesAreSearchedOnAWorkerWithTheirParameters)
{
    const QString longOne = "SELECT '" + QString("x, ").repeated(700'000) + "needle' AS long_one WHERE id = :id";
    app.setSnippets({{.name = "Long", .sql = longOne},
                     {.name = "Short", .sql = "SELECT 'needle', :other"},
                     {.name = "None", .sql = "SELECT 3"}});
    open();
    const auto *saved = find<SavedQueriesList>(topPopover());
    ASSERT_TRUE(eventually([&] { return !saved->isReading() && list()->count() == 3; }));
    EXPECT_EQ(list()->libraryRow(0)->chips, QStringList{":id"});
    EXPECT_EQ(list()->libraryRow(2)->chips, QStringList{":other"});

    const std::pair<const char *, QStringList> searches[] = {
        {"NEEDLE", {"Long", "Short"}}, {"needle' AS", {"Long"}}, {"xx", {}}, {"", {"Long", "None", "Short"}}};
    for (const auto &[search, found] : searches) {
        fill(find(topPopover(), "search"), search);
        EXPECT_EQ(saved->isReading(), QString(search).size() > 0) << search;
        ASSERT_TRUE(eventually([&] { return !saved->isReading(); }));
        EXPECT_EQ(rowTitles(list()), found) << search;
    }
}

} // namespace

} // namespace tovra::test
