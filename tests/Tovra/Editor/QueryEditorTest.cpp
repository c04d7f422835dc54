#include "Tovra/Editor/QueryEditor.h"

#include "Tovra/Editor/SQLReviewSheet.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/ConnectionSession.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

#include <QClipboard>
#include <QSignalSpy>
#include <QTest>

#include <future>

namespace tovra::test {

namespace {

class CompletionTest : public testing::Test
{
protected:
    CompletionTest()
    {
        database.loadSample();
        showWindow(editor, {760, 420});
        editor.setFocus();
        session.connectToServer();
        EXPECT_TRUE(eventually([&] { return session.catalog().table("orders"); }));
    }

    RowList *popup() { return findVisible<RowList>(&editor, "completions"); }

    TestDatabase database;
    ConnectionSession session{database.profile()};
    QueryDocument document{session, {}, database.name(), 1};
    QueryEditor editor{document};
};

TEST_F(CompletionTest, WritesAJoinByKeyboardAndMouse)
{
    snapshot(&editor, "editor-empty");
    type("sel\n* FROM orde");
    snapshot(&editor, "completion-tables");
    clickRow(popup(), "orders");
    type(" o j");
    snapshot(&editor, "completion-join");
    while (!popup()->row(popup()->currentRow()).title.startsWith("JOIN customers"))
        press("Down");
    press("↩");
    type(" WHERE c.");
    snapshot(&editor, "completion-columns");
    type("emx");
    EXPECT_FALSE(popup());
    press("Backspace");
    press("⌘Space");
    press("Tab");
    EXPECT_EQ(document.text(), "SELECT * FROM orders o JOIN customers c ON c.id = o.customer_id WHERE c.email");
    EXPECT_FALSE(popup());
    EXPECT_EQ(focused(), &editor.textView());
}

TEST_F(CompletionTest, NeverRewritesWhatWasTypedInFull)
{
    for (const QString text : {"SELECT id, total AS t\nFROM orders o\nWHERE o.status = 'sel\n' AND id = :or\n-- sel\n",
                               "select *\nfrom\ncustomers c\njoin orders\non 1\nlimit 10\n", "SELECT @cou\n",
                               "SELECT COUNT(*) AS cust\nFROM orders ord\n", "SELECT COUNT(*) n\n"}) {
        document.setText({});
        type(text);
        EXPECT_EQ(document.text(), text);
    }
}

TEST_F(CompletionTest, ClosesOnEscapeOnAMoveAndOnARun)
{
    const QSignalSpy runs(&editor, &SQLEditor::runRequested);
    for (const char *keys : {"Esc", "Left", "⌘↩"}) {
        document.setText({});
        type("SELECT * FROM cust");
        ASSERT_TRUE(popup());
        press(keys);
        EXPECT_FALSE(popup()) << keys;
        EXPECT_EQ(document.text(), "SELECT * FROM cust");
    }
    EXPECT_EQ(runs.size(), 1);
}

TEST_F(CompletionTest, AListAskedForFarIntoALongScriptShowsOnceTheScriptIsReadUpToIt)
{
    const QString statements = QString("SELECT id FROM orders WHERE total > 1;\n").repeated(100'000);
    const ScriptBuffer &buffer = editor.textView().buffer();
    for (const bool movesMeanwhile : {false, true}) {
        const QString script = (movesMeanwhile ? "-- again\n" : "") + statements + "SELECT * FROM cust";
        document.setText(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.setCaret(script.size());
        QTest::keyClick(&editor.textView(), Qt::Key_Space, Qt::ControlModifier);
        // The key reads a slice of what lies before the caret, not all of it.
        EXPECT_FALSE(buffer.knowsStatementAt(buffer.content().size() - 1));
        EXPECT_FALSE(popup());
        if (movesMeanwhile)
            press("Left");
        ASSERT_TRUE(eventually([&] { return !editor.textView().isReadingAhead(); }));
        settle();
        if (movesMeanwhile) {
            EXPECT_FALSE(popup());
        } else {
            ASSERT_TRUE(popup());
            EXPECT_TRUE(popup()->row(0).title.startsWith("customers"));
        }
    }
}

TEST_F(CompletionTest, AListAskedForInsideALongStatementOffersWhatTheShortOneDoes)
{
    // A dump's line, which soft breaks part, with a subquery in its middle that names a table of its own.
    const QString rows = "(7, 'Ada', 'ada@example.com', 'DE', 'plus', NULL, NOW()), ";
    const auto listAt = [&](const QString &text) {
        document.setText(text);
        EXPECT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.setCaret(text.indexOf("SELECT ") + 7);
        QTest::keyClick(&editor.textView(), Qt::Key_Space, Qt::ControlModifier);
        QStringList titles;
        EXPECT_TRUE(eventually([&] { return popup(); }));
        for (int i = 0; popup() && i < popup()->count(); ++i)
            titles << popup()->row(i).title;
        press("Esc");
        return titles;
    };
    const auto statement = [&](int count) {
        return "INSERT INTO customers VALUES " + rows.repeated(count)
               + "(8, (SELECT  FROM orders o), 'x', 'DE', "
                 "'plus', NULL, NOW()), "
               + rows.repeated(count) + "(9, 'x', 'x', 'DE', 'plus', NULL, NOW());\n";
    };
    const QStringList expected = listAt(statement(1));
    EXPECT_THAT(expected, testing::IsSupersetOf({"customers.email", "o.total"}));
    EXPECT_EQ(listAt(statement(10'000)), expected);
}

TEST(QueryEditorTest, FollowsItsDocumentAndTakesEachCommandOnce)
{
    ConnectionSession session({});
    QueryDocument document(session, "SELECT 1;\r\nSELECT 2;", {}, 1);
    {
        QueryEditor first(document);
        showWindow(first);
        first.setFocus();
        press("⌘End");
        type(" ");
        EXPECT_EQ(document.text(), "SELECT 1;\r\nSELECT 2; ");
        document.append("SELECT 3");
        EXPECT_EQ(first.text(), document.text());
        press("⌘Z");
        EXPECT_EQ(document.text(), "SELECT 1;\r\nSELECT 2; ");
    }

    document.postEditorCommand(EditorCommand::runSelection);
    QueryEditor second(document);
    const QSignalSpy runs(&second, &SQLEditor::runRequested);
    settle();
    document.postEditorCommand(EditorCommand::runAll);
    settle();
    EXPECT_EQ(QList<QVariantList>(runs), (QList<QVariantList>{{"SELECT 2", false}, {document.text(), true}}));
}

TEST(QueryEditorTest, AKeyHandsTheDocumentNoCopyOfTheText)
{
    ConnectionSession session({});
    QueryDocument document(session, "SELECT 1 FROM t;\n" + QString("SELECT 2;\n").repeated(1000), {}, 1);
    QueryEditor editor(document);
    showWindow(editor);
    editor.setFocus();
    const GapText &held = editor.textView().buffer().content();
    for (const char *key : {"x", "Backspace", "⌘End", "y"}) {
        if (QString(key).size() == 1)
            type(key);
        else
            press(key);
        // Were the text shared with another string, the next key would copy all of it.
        EXPECT_TRUE(held.isDetached()) << key;
    }
    EXPECT_TRUE(document.text().endsWith("SELECT 2;\ny"));
    EXPECT_EQ(document.title(), "Query · t");
    press("⌘Home");
    type("SELECT 3 FROM u; ");
    EXPECT_EQ(document.title(), "Query · u");
}

TEST(QueryEditorTest, TheDocumentKeepsTheTextOfAnEditorThatIsGone)
{
    ConnectionSession session({});
    QueryDocument document(session, "SELECT 1", {}, 1);
    {
        QueryEditor editor(document);
        showWindow(editor);
        editor.setFocus();
        press("⌘End");
        type(" + 1");
        document.holdUntilEdited();
        EXPECT_TRUE(document.isHeld());
        type(" ");
        EXPECT_FALSE(document.isHeld());
    }
    EXPECT_EQ(document.text(), "SELECT 1 + 1 ");
    document.append("SELECT 2");
    EXPECT_EQ(QueryEditor(document).text(), "SELECT 1 + 1 \n\nSELECT 2");
}

/// An editor of a long text that ends while its document stays hands the text over as its buffer held it, with its
/// gap where the last key left it, and the document makes it its own between events; the editor's document is freed on
/// a thread of its own. Meanwhile the document reads its head and whether it is blank, a copy apart waits for it, and
/// the whole text read at once, an append or a new editor have the text as it was.
TEST(QueryEditorTest, ALongTextOfAnEditorThatEndsBecomesTheDocumentsBetweenEvents)
{
    enum class Then { waits, readsAtOnce, appends, opensAgain };
    struct Case
    {
        const char *name;
        QString text;
        Then then;
    };
    const QString line = "SELECT 'x' FROM t;";
    const Case cases[] = {
        {"line feeds", (line + "\n").repeated(200'000), Then::waits},
        {"CR LFs", (line + "\r\n").repeated(200'000), Then::readsAtOnce},
        {"one line in pieces", QString("word ").repeated(600'000), Then::opensAgain},
        {"blank", (QString(60, u' ') + "\n").repeated(40'000), Then::appends},
    };
    for (const Case &test : cases) {
        ConnectionSession session({});
        QueryDocument document(session, test.text, {}, 1);
        auto *editor = new QueryEditor(document);
        showWindow(*editor);
        editor->setFocus();
        ASSERT_TRUE(eventually([&] { return !editor->isLoading(); })) << test.name;
        const qsizetype middle = test.text.indexOf(test.text[0], test.text.size() / 2);
        editor->setCaret(middle);
        type(test.then == Then::appends ? " " : "7");
        const QString typed = QString(test.text).insert(middle, test.then == Then::appends ? " " : "7");
        ASSERT_EQ(document.text(), typed) << test.name;

        std::atomic<QThread *> freedOn = nullptr;
        QTextDocument *shown = editor->textView().document();
        QObject::connect(
            shown, &QObject::destroyed, shown, [&] { freedOn = QThread::currentThread(); }, Qt::DirectConnection);
        std::optional<QString> apart;
        delete editor;
        EXPECT_EQ(document.textHead(40), typed.left(40)) << test.name;
        EXPECT_EQ(document.isBlank(), test.then == Then::appends) << test.name;
        document.readApart(document, [&](QString text) { apart = std::move(text); });
        EXPECT_FALSE(apart) << test.name << ": copied at once";

        QString expected = typed;
        std::unique_ptr<QueryEditor> again;
        switch (test.then) {
        case Then::waits:
            break;
        case Then::readsAtOnce:
            EXPECT_EQ(document.text(), typed) << test.name;
            EXPECT_EQ(document.textHead(40), typed.left(40)) << test.name;
            break;
        case Then::appends:
            document.append("SELECT 2");
            expected = "SELECT 2";
            break;
        case Then::opensAgain:
            again = std::make_unique<QueryEditor>(document);
            EXPECT_TRUE(eventually([&] { return !again->isLoading(); })) << test.name;
            EXPECT_EQ(again->text(), typed) << test.name;
            break;
        }
        EXPECT_TRUE(eventually([&] { return apart.has_value(); })) << test.name;
        EXPECT_EQ(apart.value_or(""), expected) << test.name;
        EXPECT_EQ(document.text(), expected) << test.name;
        EXPECT_TRUE(eventually([&] { return freedOn.load() != nullptr; })) << test.name;
        EXPECT_NE(freedOn.load(), QThread::currentThread()) << test.name;
    }
}

TEST(QueryEditorTest, SQLAddedToALongScriptIsOneEditThatWaitsForAChangeUnderWay)
{
    const QString script = "SELECT 1 FROM t;\r\n" + QString("SELECT 2;\n").repeated(200'000);
    ConnectionSession session({});
    QueryDocument document(session, script, {}, 1);
    QueryEditor editor(document);
    showWindow(editor);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    // Added while Format is at work, it goes in after Format's text, once.
    editor.format();
    ASSERT_TRUE(editor.isFormatting());
    document.append("SELECT 3");
    ASSERT_TRUE(eventually([&] { return !editor.isFormatting() && !editor.isLoading(); }));
    const QString formatted = document.text();
    EXPECT_TRUE(formatted.endsWith("\n\nSELECT 3"));
    EXPECT_EQ(formatted.count("SELECT 3"), 1);

    // Then the SQL goes in at once, as an edit that Undo takes back, with no copy of the script.
    const GapText &held = editor.textView().buffer().content();
    document.append("SELECT 4");
    EXPECT_FALSE(editor.isLoading());
    EXPECT_TRUE(held.isDetached());
    EXPECT_EQ(editor.text(), formatted + "\n\nSELECT 4");
    EXPECT_EQ(editor.caret(), editor.text().size());
    editor.setFocus();
    press("⌘Z");
    EXPECT_EQ(document.text(), formatted);

    // A text of nothing but white space gives way to it.
    press("⌘A");
    type(" ");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    document.append("SELECT 5");
    EXPECT_EQ(document.text(), "SELECT 5");
}

TEST(QueryEditorTest, ATextSetGoesInUnlessItIsTheEditorsOwn)
{
    // A line long enough to be laid out in pieces, whose soft breaks stand for nothing in the text.
    const QString line = "SELECT '" + QString("x").repeated(600'000) + "'";
    ConnectionSession session({});
    QueryDocument document(session, line + "\r\nSELECT 2", {}, 1);
    QueryEditor editor(document);
    showWindow(editor);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    const quint64 revision = document.revision();
    document.setText(line + "\r\nSELECT 2");
    EXPECT_EQ(document.revision(), revision);
    for (const QString &text : {line.first(500'000), line.first(500'000) + "\r\n"}) {
        document.setText(text);
        EXPECT_GT(document.revision(), revision);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), text);
    }
}

TEST(QueryEditorTest, ALongScriptOpenedInAnEmptyTabLoadsAsInANewOne)
{
    ConnectionSession session({});
    QueryDocument document(session, "", {}, 1);
    QueryEditor editor(document);
    showWindow(editor);
    const QString script = "SELECT 1 FROM t;\n" + QString("SELECT 2;\n").repeated(20'000);
    document.setText(script);
    // It takes no keys until it is in, and then there is nothing to undo.
    EXPECT_TRUE(editor.isLoading());
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(document.text(), script);
    EXPECT_EQ(document.title(), "Query · t");
    EXPECT_FALSE(editor.textView().buffer().canUndo());

    editor.setFocus();
    type("x");
    EXPECT_EQ(document.text(), "x" + script);
}

TEST(QueryEditorTest, ATextSetWhileALongChangeGoesInIsTheDocumentsUntilItIsIn)
{
    ConnectionSession session({});
    const QString script = QString("select a,b from t where x=1;\n").repeated(40'000);
    QueryDocument document(session, script, {}, 1);
    QueryEditor editor(document);
    showWindow(editor);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    const QString restored = QString(script).replace("x=1", "x=2");
    editor.format();
    ASSERT_TRUE(eventually([&] { return editor.textView().buffer().isReplacing(); }));
    // As a tab's text put back from outside; the new text is compared on the worker once Format's is in.
    document.setText(restored);
    ASSERT_TRUE(eventually([&] { return !editor.textView().buffer().isReplacing(); }));
    EXPECT_TRUE(editor.isLoading());
    EXPECT_EQ(document.text(), restored);
    EXPECT_EQ(document.title(), "Query · t");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(document.text(), restored);
    EXPECT_EQ(editor.text(), restored);
}

TEST(QueryEditorTest, TellsWhetherTheTextIsBlankAfterEachKindOfEdit)
{
    const QString spaces = QString(" ").repeated(3000), longBlank = QString(" \n").repeated(40'000);
    // Longer than a slice of the reading that follows a load, which keys and questions may come before or amid.
    const QString blank = QString(QString(" ").repeated(79) + "\n").repeated(40'000);
    struct Case
    {
        QString text;
        qsizetype caret; ///< -1 for the end
        std::vector<QString> keys;
        bool isBlank;
    };
    const Case cases[] = {
        {"   \n\n  ", -1, {"x"}, false},
        {"   \n\n  x", -1, {"Backspace"}, true},
        // A blank start longer than the title reads.
        {spaces + "SELECT 1", -1, {}, false},
        {spaces + "SELECT 1", -1, {"⌘A", " "}, true},
        {spaces + "SELECT 1", -1, {"⌘A", " ", "⌘Z"}, false},
        // The first character goes, then the last, then one comes back at the start.
        {"a" + spaces + "b", 0, {"Delete"}, false},
        {"a" + spaces + "b", 0, {"Delete", "⌘End", "Backspace"}, true},
        {"a" + spaces + "b", 0, {"Delete", "⌘End", "Backspace", "⌘Home", "c"}, false},
        {"a" + spaces + "b", 1, {"Backspace", "⌘End", "Backspace", "⌘Z"}, false},
        {"\u00a0\u2028\t", -1, {"\u00a0"}, true},
        {"\u00a0\u2028\t", -1, {"é"}, false},
        {" \r\n \r\n", 1, {"x", "Backspace"}, true},
        // One long line, in pieces parted by soft breaks.
        {spaces + "x" + spaces, 3001, {"Backspace"}, true},
        {spaces + "x" + spaces, 3001, {"Backspace", "y"}, false},
        // Changes that go in a slice at a time.
        {longBlank + "x", -1, {}, false},
        {longBlank + "x", -1, {"⌘A", " "}, true},
        {longBlank + "x", -1, {"⌘A", " ", "⌘Z"}, false},
        // Keys far into a long text, and a character that goes far from where the reading after the load stands.
        {blank, blank.size() / 2, {"x", "Backspace"}, true},
        {blank, blank.size() / 2, {"x"}, false},
        {blank + "x", blank.size() / 2, {"y", "Backspace"}, false},
        {"x" + blank, 0, {"Delete"}, true},
        {blank + "x" + blank, blank.size() + 1, {"Backspace"}, true},
        {blank + "x" + blank, blank.size() + 1, {"Backspace", "⌘Z"}, false},
        {blank + "x" + blank + "y", blank.size() + 1, {"Backspace", "⌘End", "Backspace"}, true},
    };
    ConnectionSession session({});
    // Asked after each key, as an open panel asks, or only once the keys are in.
    for (const bool asksAfterEachKey : {true, false}) {
        for (const auto &[text, caret, keys, isBlank] : cases) {
            QueryDocument document(session, text, {}, 1);
            QueryEditor editor(document);
            showWindow(editor);
            editor.setFocus();
            ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
            editor.setCaret(caret < 0 ? text.size() : caret);
            const QString loaded = text.left(12) + " of " + QString::number(text.size());
            if (asksAfterEachKey) {
                EXPECT_EQ(document.isBlank(), QStringView(text).trimmed().isEmpty()) << loaded;
            }
            QStringList typed;
            for (const QString &key : keys) {
                key.size() == 1 ? type(key) : press(key.toUtf8());
                ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
                if (asksAfterEachKey)
                    document.isBlank();
                typed << key;
            }
            const QString at = loaded + " then " + typed.join(' ') + (asksAfterEachKey ? "" : ", asked once");
            EXPECT_EQ(QStringView(document.text()).trimmed().isEmpty(), isBlank) << at;
            EXPECT_EQ(document.isBlank(), isBlank) << at;
            settle();
            EXPECT_EQ(document.isBlank(), isBlank) << at;
        }
    }
}

/// The pins are saved every few seconds. A pinned text that an editor holds is read again only once it changed, from a
/// copy made between events, so that a key meanwhile copies none of it; a Replace All that waits for a copy of its own
/// meanwhile still goes in, and is saved in turn.
TEST(QueryEditorTest, APinnedTextIsSavedFromACopyMadeBetweenEvents)
{
    const QString lines = QString("SELECT spent FROM t;\n").repeated(5'000);
    const std::pair<QString, bool> cases[] = {
        {lines, false},
        // CR LFs, and a long line in pieces.
        {QString(lines).replace("\n", "\r\n") + "SELECT '" + QString("spent, ").repeated(2'000) + "';", false},
        {lines, true},
    };
    for (const auto &[text, replacesAll] : cases) {
        const ConnectionProfile profile{.name = "Pins"};
        ConnectionSession session(profile);
        QueryDocument &document = session.newQuery(text);
        QueryEditor editor(document);
        showWindow(editor);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        session.togglePin(document.tab());
        SQLTextView &view = editor.textView();
        view.setFocus();
        press("⌘End");
        type("x");
        if (replacesAll) {
            press("⌥⌘F");
            fill(find(&editor, "findText"), "spent");
            fill(find(&editor, "replacementText"), "total");
            ASSERT_TRUE(eventually([&] { return !editor.isSearching(); }));
            button(&editor, "Replace All")->click();
        }
        const quint64 revision = document.revision();
        session.savePinnedTabsInPassing();
        EXPECT_EQ(document.revision(), revision);
        EXPECT_TRUE(view.buffer().content().isDetached());
        view.setFocus();
        type("y");
        ASSERT_TRUE(eventually([&] { return !editor.isSearching() && !editor.isLoading(); }));
        session.savePinnedTabsInPassing();
        const auto saved = [&] {
            ConnectionSession::pinnedTextQueue().waitUntilIdle(std::chrono::seconds(10));
            const ConnectionSession later(profile);
            return later.tabs().size() == 1 && later.queryDoc(later.tabs()[0])->text() == editor.text();
        };
        EXPECT_TRUE(eventually(saved)) << text.size() << replacesAll;
        EXPECT_EQ(editor.text().contains("spent"), !replacesAll);
    }
}

/// A pinned text changed while it is copied for a save is read again once that copy is in, and one whose copy never
/// comes, as when its editor ends first, is read by the next save: a change is never left out of the saves after it.
TEST(QueryEditorTest, APinnedTextChangedWhileItIsCopiedIsSavedInTurn)
{
    // Its CR LFs are put back on a worker, after the copy.
    const QString text = QString("SELECT spent FROM t;\r\n").repeated(5'000);
    const ConnectionProfile profile{.name = "Pins"};
    ConnectionSession session(profile);
    QueryDocument &document = session.newQuery(text);
    session.togglePin(document.tab());
    const auto isSaved = [&](const QString &saved) {
        return eventually([&] {
            ConnectionSession::pinnedTextQueue().waitUntilIdle(std::chrono::seconds(10));
            const ConnectionSession later(profile);
            return later.tabs().size() == 1 && later.queryDoc(later.tabs()[0])->text() == saved;
        });
    };
    {
        QueryEditor editor(document);
        showWindow(editor);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.textView().setFocus();
        press("⌘End");
        type("x");
        session.savePinnedTabsInPassing();
        // A key and a save before the copy is made.
        QTest::sendKeyEvent(QTest::Click, focused(), Qt::Key_Y, "y", {});
        session.savePinnedTabsInPassing();
        EXPECT_TRUE(isSaved(editor.text()));
        type("z");
        session.savePinnedTabsInPassing();
    }
    ASSERT_TRUE(document.text().endsWith("xyz"));
    session.savePinnedTabsInPassing();
    EXPECT_TRUE(isSaved(document.text()));
}

/// Pinned texts are read apart, after the writes queued before them. A tab whose text is still on its way comes back at
/// once, its editor taking no keys and saying why until the text is in, which goes in with nothing to undo. A text set
/// meanwhile takes the place of the one on its way, and a save meanwhile is made once the texts are in.
TEST(QueryEditorTest, APinnedTextStillBeingReadComesBackWhenItIsIn)
{
    const ConnectionProfile profile{.name = "Pins"};
    const QString first = QString("SELECT 'first';\n").repeated(1'000), mine = "SELECT 'mine'";
    {
        ConnectionSession session(profile);
        for (const QString &text : {first, QString("SELECT 'second'")})
            session.togglePin(session.newQuery(text).tab());
    }
    std::promise<void> release;
    const QObject holdsUp;
    ConnectionSession::pinnedTextQueue()
        .run(
            &holdsUp, [held = release.get_future().share()] { held.wait(); }, [](const Outcome<> &) {})
        .detach();
    ConnectionSession later(profile);
    ASSERT_EQ(later.tabs().size(), 2u);
    QueryDocument &restored = *later.queryDoc(later.tabs()[0]), &replaced = *later.queryDoc(later.tabs()[1]);
    ASSERT_TRUE(restored.isAwaitingText());
    EXPECT_FALSE(restored.isBlank());
    QueryEditor editor(restored);
    showWindow(editor);
    editor.textView().setFocus();
    type("x");
    EXPECT_EQ(editor.text(), "");
    EXPECT_TRUE(eventually([&] {
        const auto *note = findVisible<Label>(&editor, "busyText");
        return note && note->text() == "Opening the script…";
    }));
    snapshot(&editor, "pinned-text-arriving");
    replaced.setText(mine);
    later.savePinnedTabsInPassing();

    release.set_value();
    ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !restored.isAwaitingText(); }));
    EXPECT_EQ(editor.text(), first);
    EXPECT_EQ(replaced.text(), mine);
    press("⌘Z");
    EXPECT_EQ(editor.text(), first);
    press("⌘End");
    type("y");
    EXPECT_EQ(restored.text(), first + "y");
    ConnectionSession::pinnedTextQueue().waitUntilIdle(std::chrono::seconds(10));
    const ConnectionSession after(profile);
    ASSERT_EQ(after.tabs().size(), 2u);
    EXPECT_EQ(after.queryDoc(after.tabs()[0])->text(), first);
    EXPECT_EQ(after.queryDoc(after.tabs()[1])->text(), mine);
}

TEST(SQLReviewSheetTest, CopiesHandsOnOrRuns)
{
    Surface window;
    showWindow(window, {960, 600});
    int runs = 0;
    const QStringList statements{"ALTER TABLE `orders` ADD COLUMN `note` varchar(80) NULL",
                                 "UPDATE t SET a = 'x\r\ny'"};
    const QString script = statements[0] + ";\n\n" + statements[1] + ';';
    const auto open = [&] {
        (new SQLReviewSheet(&window, "Review changes", statements, [&] { ++runs; }))->open();
        return awaitSheet();
    };
    const QSignalSpy opened(&AppEvents::shared(), &AppEvents::openQuery);

    click(open(), "Copy SQL");
    EXPECT_EQ(QApplication::clipboard()->text(), script);
    snapshot(&window, "sql-review");
    click(topSheet(), "Open in Query Tab");
    EXPECT_EQ(QList<QVariantList>(opened), QList<QVariantList>{{script}});
    open();
    press("Esc");
    EXPECT_EQ(runs, 0);
    // Run writes: Return closes the review, and only Run itself runs it.
    open();
    press("↩");
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(topSheet());
    click(open(), "confirm");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(topSheet());
}

} // namespace

} // namespace tovra::test
