#include "Tovra/Editor/SQLEditor.h"

#include "Tovra/Editor/LineEdits.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Editor/SQLView.h"
#include "TovraCore/SQL/Formatter.h"
#include "tests/support/widgets/Driver.h"

#include <QClipboard>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

namespace tovra::test {

namespace {

using Runs = std::vector<std::pair<QString, bool>>;

class SQLEditorTest : public testing::Test
{
protected:
    SQLEditorTest()
    {
        showWindow(editor, {760, 420});
        editor.setFocus();
        QObject::connect(&editor, &SQLEditor::runRequested,
                         [this](const QString &sql, bool isScript) { runs.emplace_back(sql, isScript); });
    }

    /// The caret goes where the "|" is.
    void load(QString text)
    {
        const qsizetype caret = text.indexOf(u'|');
        editor.load(text.remove(caret, 1));
        editor.setCaret(caret);
    }

    QString withCaret() const { return editor.text().insert(editor.caret(), u'|'); }
    /// Undo gives the text before the edit back in one step, and Redo the text after it.
    void expectOneUndoStep(const QString &before, const QString &after, const char *edit)
    {
        press("⌘Z");
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), before) << edit;
        press("⇧⌘Z");
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), after) << edit;
    }
    QString selected() const { return view.buffer().text(view.selection()); }

    QPoint pointOf(const QString &word) const
    {
        QTextCursor cursor(view.document());
        cursor.setPosition(int(view.buffer().content().mid(0, view.buffer().contentLength()).indexOf(word)) + 1);
        return view.cursorRect(cursor).center();
    }

    /// Invalid for plain text.
    QColor colorOf(const QString &word) const
    {
        view.grab();
        return view.colorAt(view.buffer().content().mid(0, view.buffer().contentLength()).lastIndexOf(word));
    }

    SQLEditor editor;
    SQLTextView &view = editor.textView();
    Runs runs;
};

const QString hostile = QStringLiteral("SELECT 'a\r\nb\rc\nd\u2028e\u2029f\u00A0g\uFDD0h\uFFFC\0i\t😀'\r\n");

TEST_F(SQLEditorTest, KeepsEveryCharacterThroughEditingUndoTheClipboardAndARun)
{
    editor.load(hostile);
    type("/**/");
    EXPECT_EQ(editor.text(), "/**/" + hostile);

    press("⌘A");
    press("⌘X");
    EXPECT_EQ(QApplication::clipboard()->text(), "/**/" + hostile);
    press("⌘V");
    EXPECT_EQ(editor.text(), "/**/" + hostile);
    for (int i = 0; i < 3; ++i)
        press("⌘Z");
    EXPECT_EQ(editor.text(), hostile);

    press("⌘↩");
    EXPECT_EQ(runs, (Runs{{hostile.trimmed(), false}}));

    editor.load("a\r\nb\r\n");
    editor.setCaret(4);
    type("\n1");
    EXPECT_EQ(withCaret(), "a\r\nb\r\n1|\r\n");
}

TEST_F(SQLEditorTest, RandomEditsAndTheirUndoingMatchAPlainString)
{
    const QStringList pieces{"\n", "\r\n", "\r", "\u2029", "'", ";", "SELECT 1", " ", "/*", "*/", "-- ", "😀"};
    QRandomGenerator random(7);
    QList<QStringList> states{{}};
    while (states.size() < 300) {
        QStringList next = states.last();
        const int at = random.bounded(int(next.size()) + 1);
        next.remove(at, std::min(random.bounded(4), int(next.size()) - at));
        for (int count = random.bounded(6); count > 0; --count)
            next.insert(at, pieces[random.bounded(int(pieces.size()))]);
        if (next.join("") == editor.text())
            continue;
        states << next;
        editor.setText(next.join(""));
        ASSERT_EQ(editor.text(), next.join(""));
    }
    for (states.removeLast(); !states.isEmpty(); states.removeLast()) {
        view.undo();
        ASSERT_EQ(editor.text(), states.last().join(""));
    }
}

TEST_F(SQLEditorTest, RunKeysHandOnTheStatementTheSelectionOrEverything)
{
    const std::pair<const char *, const char *> cases[] = {
        {"SELECT 1;| SELECT 2", "SELECT 1"},
        {"SELECT 1;\n|DELETE FROM t", "DELETE FROM t"},
        {"SELECT 1; -- one|\nSELECT 2", "SELECT 1"},
        {"select 1\n\nselect '|;'\n\nselect 3", "select ';'"},
        {"DELIMITER //\nCREATE PROCEDURE p() BEGIN DO 1;| DO 2; END//", "CREATE PROCEDURE p() BEGIN DO 1; DO 2; END"},
    };
    for (const auto &[text, statement] : cases) {
        load(text);
        press("⌘↩");
        EXPECT_EQ(std::exchange(runs, {}), (Runs{{statement, false}})) << text;
    }

    load("-- nothing|");
    press("⌘↩");
    EXPECT_EQ(runs, Runs{});

    const QString script = "SELECT 1; SELECT 2; SELECT 3";
    editor.load(script);
    press("⇧⌘↩");
    view.select({0, 19});
    press("⌘↩");
    press("⇧⌘↩");
    EXPECT_EQ(runs, (Runs{{script, true}, {script.left(19), true}, {script.left(19), true}}));
    EXPECT_EQ(editor.text(), script);
}

TEST_F(SQLEditorTest, ALongStatementOrScriptRunsAsItWasWhenTheKeyWasPressed)
{
    // A dump's line, which soft breaks part, among lines with CR LFs.
    const QString statement = "INSERT INTO t VALUES " + QString("(1, 'a\r\nb'),").repeated(300'000) + "(2, 'c')";
    const QString script = "SELECT 1;\r\n" + statement + ";\r\nSELECT 2;";
    for (const auto &[keys, expected] : {std::pair("⌘↩", Runs{{statement, false}}), {"⇧⌘↩", Runs{{script, true}}}}) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.setCaret(script.indexOf("(2, 'c')"));
        ASSERT_TRUE(eventually([&] { return !view.isReadingAhead(); }));
        press(keys);
        // A worker copies it, and a key typed meanwhile changes nothing of what runs.
        EXPECT_EQ(runs, Runs{}) << keys;
        type("x");
        ASSERT_TRUE(eventually([&] { return !runs.empty(); })) << keys;
        EXPECT_EQ(std::exchange(runs, {}), expected) << keys;
        EXPECT_EQ(editor.text(), QString(script).insert(script.indexOf("(2, 'c')"), u'x'));
    }

    // Right after a key the statement is read again between events, and the key to run doesn't read it at once.
    type("y");
    press("⌘↩");
    EXPECT_FALSE(view.buffer().knowsStatementAt(view.statementProbe()));
    ASSERT_TRUE(eventually([&] { return !runs.empty(); }));
    EXPECT_EQ(runs, (Runs{{QString(statement).insert(statement.indexOf("(2, 'c')"), "xy"), false}}));
}

/// A text without CR LFs or soft breaks could be handed on as it is: the run, and the worker that takes it for the run,
/// then hold the editor's own text, which a key would copy whole.
TEST_F(SQLEditorTest, AKeyWhileALongScriptIsTakenForARunOrHeldByItCopiesNoneOfIt)
{
    const QString script = QString("SELECT 'kept';\n").repeated(200'000);
    for (const auto &[keys, what] : {std::pair("⇧⌘↩", "Run All"), {"⌘A ⌘↩", "a run of all of it selected"}}) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        const GapText &held = view.buffer().content();
        ASSERT_TRUE(eventually([&] { return held.isDetached(); }));
        for (const QString &key : QString(keys).split(u' '))
            press(key.toUtf8());
        const QChar *units = held.constData();
        editor.setCaret(0);
        type("x");
        EXPECT_EQ(held.constData(), units) << what << ": the key copied the script";
        ASSERT_TRUE(eventually([&] { return !runs.empty(); })) << what;
        EXPECT_TRUE(held.isDetached()) << what << ": the run holds the editor's own text";
        EXPECT_TRUE(std::exchange(runs, {}) == (Runs{{script, true}})) << what;
        EXPECT_EQ(editor.text(), "x" + script);
    }
}

TEST_F(SQLEditorTest, TripleClickSelectsAStatementThatStillRunsAsOne)
{
    const QString routine = "CREATE PROCEDURE p()\nBEGIN\n  DO 1;\nEND";
    editor.load("SELECT 1; -- first\nDELIMITER //\n" + routine + " //\nSELECT 2//");
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, pointOf("BEGIN"));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf("BEGIN"));
    EXPECT_EQ(selected(), routine);
    press("⌘↩");
    EXPECT_EQ(runs, (Runs{{routine, false}}));
}

TEST_F(SQLEditorTest, PaintsTheSelectionBehindItsTextWithEachLineBreakInIt)
{
    editor.load("SELECT id\n\nFROM t;");
    view.select({3, 13});
    const QImage shown = view.viewport()->grab().toImage();
    const auto rect = [&](int position) {
        QTextCursor cursor(view.document());
        cursor.setPosition(position);
        return view.cursorRect(cursor);
    };
    // Above the letters of the row, between two positions or just past one.
    const auto at = [&](int position, int pastIt) {
        const QRect here = rect(position);
        return shown.pixelColor(pastIt > 0 ? here.left() + pastIt : (here.left() + rect(position + 1).left()) / 2,
                                here.top() + 1);
    };
    const QColor unselected = shown.pixelColor(view.viewport()->width() / 2, rect(0).top() + 1);
    const std::tuple<const char *, int, int, bool> points[] = {
        {"before it", 1, 0, false}, {"in it", 4, 0, true},          {"its first line break", 9, 1, true},
        {"past that", 9, 6, false}, {"an empty line", 10, 1, true}, {"its last row", 11, 0, true},
        {"after it", 14, 0, false},
    };
    for (const auto &[name, position, pastIt, isSelected] : points)
        EXPECT_EQ(at(position, pastIt) != unselected, isSelected) << name;
}

TEST_F(SQLEditorTest, ShowsItsPlaceholderOnlyWhileEmpty)
{
    view.setPlaceholderText("Write SQL here.");
    const auto inkedPixels = [&] {
        const QImage shown = view.viewport()->grab().toImage();
        const QColor background = shown.pixelColor(shown.width() - 1, shown.height() - 1);
        int count = 0;
        for (int y = 0; y < shown.height() / 2; ++y) {
            for (int x = 0; x < shown.width(); ++x)
                count += shown.pixelColor(x, y) != background;
        }
        return count;
    };
    editor.load("");
    const int placeholder = inkedPixels();
    view.setPlaceholderText({});
    const int caretOnly = inkedPixels();
    EXPECT_GT(placeholder, caretOnly + 50);
    view.setPlaceholderText("Write SQL here.");
    editor.load(" ");
    EXPECT_LT(inkedPixels(), placeholder);
}

/// After an edit a long statement is read again a slice at a time: a triple click then selects all of it once it is
/// read, which still runs as one statement, and a part of it selected runs as a script, as they do in a short one.
TEST_F(SQLEditorTest, ALongStatementJustEditedIsSelectedAndRunAsAShortOneIs)
{
    const QString statement = "SELECT 1 IN (" + QString("1024, ").repeated(500'000) + "0)";
    load("SELECT 1;\n" + statement + ";\nSELECT 2;|");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !view.isReadingAhead(); }));
    const qsizetype middle = 10 + statement.size() / 2;
    const auto editAt = [&](qsizetype at) {
        editor.setCaret(at);
        type("7");
        return view.cursorRect().center();
    };
    const QPoint point = editAt(middle);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
    QString edited = statement;
    edited.insert(middle - 10, u'7');
    ASSERT_TRUE(eventually([&] { return selected() == edited; }));
    press("⌘↩");
    ASSERT_TRUE(eventually([&] { return !runs.empty(); }));
    EXPECT_TRUE(runs.back() == std::pair(edited, false));

    editAt(middle);
    press("⇧Right");
    press("⌘↩");
    ASSERT_TRUE(eventually([&] { return runs.size() == 2; }));
    EXPECT_TRUE(runs.back() == std::pair(QString("7"), true));
}

TEST_F(SQLEditorTest, ColoursFollowEditsFarAboveAndTheTheme)
{
    editor.load(QString("SELECT 1;\n").repeated(2000) + "SELECT COUNT(*), o.order, `q`, :id, 'text', 42 -- remark");
    press("⌘End");
    const std::pair<const char *, QColor> expected[] = {
        {"SELECT", Palette::keyword()}, {"COUNT", Palette::function()}, {"order", {}},
        {"`q`", Palette::identifier()}, {"id", Palette::identifier()},  {"text", Palette::string()},
        {"42", Palette::number()},      {"remark", Palette::comment()},
    };
    for (const auto &[word, color] : expected)
        EXPECT_EQ(colorOf(word), color) << word;

    press("⌘Home");
    type("/*");
    press("⌘End");
    EXPECT_EQ(colorOf("SELECT"), Palette::comment());

    editor.setText(editor.text().mid(2));
    press("⌘End");
    Palette::setMode(AppAppearance::dark);
    EXPECT_EQ(colorOf("SELECT"), Palette::keyword());
    EditorZoom::step(4);
    EXPECT_EQ(view.font().pixelSize(), 17);
}

/// A key far past what is read of a long script reads none of the way there, which it couldn't go within a key, and
/// leaves it to the reading between events; one a short way past reads up to itself.
TEST_F(SQLEditorTest, AKeyFarPastWhatIsReadLeavesTheReadingToTheTurnsBetweenEvents)
{
    const QString script =
        QString("SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n").repeated(40'000);
    ScriptBuffer &buffer = view.buffer();
    for (const bool isFar : {true, false}) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !view.isReadingAhead(); })) << isFar;
        // What is read reaches the caret at the start, and the key comes with no event between.
        const qsizetype caret = script.indexOf(u'\n', isFar ? 2'000'000 : 30'000);
        ASSERT_FALSE(buffer.scansReach(20'000)) << isFar;
        editor.setCaret(caret);
        QTest::keyClick(&view, Qt::Key_8);
        ASSERT_EQ(editor.text(), QString(script).insert(caret, u'8')) << isFar;
        if (isFar) {
            EXPECT_FALSE(buffer.scansReach(20'000));
            EXPECT_LT(buffer.statements().knownUpTo(), 20'000);
        } else {
            EXPECT_TRUE(buffer.scansReach(caret));
        }
        ASSERT_TRUE(eventually([&] { return !view.isReadingAhead(); })) << isFar;
        EXPECT_TRUE(buffer.scansReach(view.cursorForPosition({}).position())) << isFar;
        EXPECT_TRUE(buffer.knowsStatementAt(view.statementProbe())) << isFar;
    }
}

TEST_F(SQLEditorTest, AKeyInALongQuoteReadsItsTokensNoFurtherThanTheScreen)
{
    // What lies inside reads as code, and an escape or a doubled quote falls at every offset. Its last word is in
    // the quote or the comment, or in code after it. A line comment that long goes on over soft breaks.
    const QString inside = QString("SELECT 1; \\' '' -- x /* ").repeated(12'000);
    const std::tuple<QString, QColor, QColor> cases[] = {
        {"SELECT 1;\nSELECT 'a note, " + inside, Palette::string(), Palette::string()},
        {"SELECT 1;\nSELECT 'a note, " + inside + "' AS note;\nSELECT 2;", Palette::string(), Palette::keyword()},
        {"SELECT 1;\n-- a note, " + inside, Palette::comment(), Palette::comment()},
        {"SELECT 1;\n# a note, " + inside + "\nSELECT 2;", Palette::comment(), Palette::keyword()}};
    for (const auto &[script, within, last] : cases) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.setCaret(script.indexOf("SELECT", script.size() / 2));
        type("qz");
        ASSERT_TRUE(eventually([&] { return !view.isScanningAhead(); }));
        EXPECT_EQ(colorOf("qz"), within);
        EXPECT_FALSE(view.buffer().scansReach(view.buffer().content().size()));
        // Read on from inside the quote, the rest has the colours of the text.
        press("⌘End");
        ASSERT_TRUE(eventually([&] { return !view.isScanningAhead(); }));
        EXPECT_EQ(colorOf("SELECT"), last);
    }
}

TEST_F(SQLEditorTest, BoxesOnlyTheStatementAtTheCaret)
{
    load("SELECT * FROM orders WHERE total > 100;\n\n-- Who buys?\nSELECT c.country, COUNT(*)| AS n\nFROM customers c\n"
         "WHERE c.email LIKE '%@example.com' AND c.id > :first\nGROUP BY c.country\nORDER BY n DESC;\n\nSELECT NOW();");
    const auto isBoxed = [&](const QString &word) {
        const QImage picture = editor.grab().toImage();
        const QPoint point(view.width() - 30, pointOf(word).y());
        return picture.pixelColor(point * picture.devicePixelRatio()) != Palette::base();
    };
    EXPECT_TRUE(isBoxed("COUNT") && isBoxed("DESC"));
    EXPECT_FALSE(isBoxed("orders") || isBoxed("NOW"));
    snapshot(&editor, "editor");
    press("⌘End");
    EXPECT_TRUE(isBoxed("NOW") && !isBoxed("DESC"));
}

TEST_F(SQLEditorTest, AnEditRepaintsItsLineAndWhatItMovedSoTheScreenShowsTheText)
{
    const QString lines = "SELECT id, total FROM orders WHERE total > 10;\n";
    const QString below =
        "SELECT c.country, COUNT(*) AS n\nFROM customers c\nGROUP BY c.country;\n" + lines.repeated(8);
    const std::function<void()> typeADigit = [] { type("5"); }, typeAQuote = [] { type("'"); },
                                endTheStatement = [] { type(";"); }, breakTheLine = [] { press("↩"); },
                                moveToTheEnd = [] { press("⌘End"); };
    const std::function<void()> editAbove = [&] {
        QTextCursor cursor(view.document());
        view.buffer().insert(cursor, "/*");
    };
    // Whether the edit stays within the rows of the caret's line; the screen shows the text after each.
    const std::tuple<const char *, QString, std::function<void()>, bool> cases[] = {
        {"a key in a number", "total > 1|0;\nSELECT c", typeADigit, true},
        {"a key inside parentheses", "COUNT(|*)", typeADigit, true},
        {"a quote that colours the lines below", "COUNT(*) AS |n", typeAQuote, false},
        {"a semicolon that parts the boxed statement", "COUNT(*) AS n|", endTheStatement, false},
        {"a new line", "COUNT(*) AS n|", breakTheLine, false},
        {"a move into another statement", "COUNT(*) AS n|", moveToTheEnd, false},
        {"an edit above the screen that colours it", "COUNT(*) AS n|", editAbove, false},
    };
    for (const auto &[edit, caret, input, staysInLine] : cases) {
        // Far enough down that the first lines are above the screen.
        QString script = lines.repeated(40) + below;
        load(script.insert(script.indexOf(QString(caret).remove(u'|')) + caret.indexOf(u'|'), u'|'));
        view.centerCursor();
        ASSERT_TRUE(eventually([&] { return !view.isReadingAhead(); }));
        settle();
        ASSERT_GT(view.verticalScrollBar()->value(), 0) << edit;
        QTextCursor line = view.textCursor();
        line.movePosition(QTextCursor::StartOfBlock);
        const int top = view.cursorRect(line).top();
        line.movePosition(QTextCursor::EndOfBlock);
        // With the few pixels beyond them that the edges of a box round a parenthesis take.
        const QRegion lineRows(QRect(0, top - 4, view.viewport()->width(), view.cursorRect(line).bottom() + 9 - top));
        Repaints repaints(*view.viewport());
        input();
        ASSERT_TRUE(eventually([&] { return !view.isReadingAhead(); }));
        settle();
        EXPECT_FALSE(repaints.painted.isEmpty()) << edit;
        // Colouring the line anew within its paint takes no second one.
        if (staysInLine) {
            EXPECT_EQ(repaints.count, 1) << edit;
            EXPECT_TRUE(repaints.painted.subtracted(lineRows).isEmpty())
                << edit << ": rows " << repaints.painted.boundingRect().top() << " to "
                << repaints.painted.boundingRect().bottom() << " repainted, of " << lineRows.boundingRect().top()
                << " to " << lineRows.boundingRect().bottom();
        }
        // A fresh paint, which repaints it all, shows what the screen shows.
        EXPECT_TRUE(showsAsDrawnAfresh(&editor)) << edit;
    }
}

/// The line numbers are drawn again only when they move or the caret goes to another line, and then once, though the
/// edit or the move repaints its rows and the statements are read after it; the screen then shows the numbers right.
TEST_F(SQLEditorTest, TheLineNumbersAreDrawnOnceForWhatMovesThemAndNotForAKeyWithinALine)
{
    const QString script = "SELECT id, total\nFROM orders\nWHERE total > 10;\n" + QString("SELECT 1;\n").repeated(60);
    QWidget *gutter = find(&view, "lineNumbers");
    const std::tuple<const char *, std::function<void()>, int> cases[] = {
        {"a key within the line", [] { type("5"); }, 0},
        {"a key that ends the statement", [] { type(";"); }, 0},
        {"a new line", [] { press("↩"); }, 1},
        {"a move to another line", [] { press("⌘End"); }, 1},
        {"a move within the line", [] { press("Home"); }, 0},
        {"a line taken away", [] { press("Backspace"); }, 1},
        {"a scroll", [this] { view.verticalScrollBar()->setValue(3); }, 1},
    };
    for (const auto &[edit, input, paints] : cases) {
        load("SELECT id, total\nFROM orders\nWHERE total > 1|0;\n" + QString("SELECT 1;\n").repeated(60));
        if (QString(edit) == "a line taken away")
            editor.setCaret(script.indexOf("FROM"));
        ASSERT_TRUE(eventually([&] { return !view.isReadingAhead(); }));
        settle();
        Repaints repaints(*gutter);
        input();
        ASSERT_TRUE(eventually([&] { return !view.isReadingAhead(); }));
        settle();
        EXPECT_EQ(repaints.count, paints) << edit;
        EXPECT_TRUE(showsAsDrawnAfresh(&editor)) << edit;
    }
}

/// A key in the find field repaints the marks on screen that change and nothing else; the screen then shows them.
TEST_F(SQLEditorTest, AKeyInTheFindFieldRepaintsOnlyTheMarksThatChange)
{
    const QStringList lines{"SELECT id,", "  order_id,", "  total,", "  ordinal,", "  note", "FROM orders", "WHERE 1"};
    load('|' + lines.join('\n'));
    press("⌘F");
    fill(find(&editor, "findText"), "ord");
    ASSERT_TRUE(eventually([&] { return !editor.isSearching(); }));
    settle();
    // The rows of the lines that hold a mark before the key or after it.
    const std::pair<const char *, QStringList> cases[] = {
        {"e", {"order_id", "ordinal", "orders"}},
        {"x", {"order_id", "orders"}},
        {"y", {}},
        {"⌫", {}},
        {"⌫", {"order_id", "orders"}},
    };
    for (const auto &[key, marked] : cases) {
        QRegion rows;
        for (const QString &word : marked) {
            const auto line = std::ranges::find_if(lines, [&](const QString &text) { return text.contains(word); });
            const QRect area =
                view.cursorRect(QTextCursor(view.document()->findBlockByNumber(int(line - lines.begin()))));
            rows += QRect(0, area.top() - 2, view.viewport()->width(), area.height() + 4);
        }
        Repaints repaints(*view.viewport());
        QString(key) == "⌫" ? press("Backspace") : type(key);
        ASSERT_TRUE(eventually([&] { return !editor.isSearching(); }));
        settle();
        EXPECT_TRUE(paintedWithin(repaints, rows)) << key;
        EXPECT_EQ(repaints.painted.isEmpty(), marked.isEmpty()) << key;
        EXPECT_TRUE(showsAsDrawnAfresh(&editor)) << key;
    }
}

TEST_F(SQLEditorTest, FormatIsOneUndoStepBetweenTypingAndKeepsTheCaretWithItsWord)
{
    type("SELECT 1");
    editor.setText("SELECT 1;");
    type("2");
    press("⌘Z");
    EXPECT_EQ(editor.text(), "SELECT 1;");
    press("⌘Z");
    EXPECT_EQ(editor.text(), "SELECT 1");

    load("select a,b from t where |x=1");
    editor.format();
    EXPECT_THAT(withCaret(), Has("\nWHERE |x"));
    press("⌘Z");
    EXPECT_EQ(editor.text(), "select a,b from t where x=1");
    EXPECT_FALSE(view.buffer().canUndo());
}

TEST_F(SQLEditorTest, ALongScriptIsFormattedOnAWorkerAndTakesNoKeysMeanwhile)
{
    const QString script = QString("select a,b from t where x=1;\n").repeated(20'000);
    load("|" + script);
    editor.format();
    EXPECT_TRUE(editor.isFormatting());
    type("z");
    editor.format();
    ASSERT_TRUE(eventually([&] { return !editor.isFormatting(); }));
    EXPECT_TRUE(editor.text().startsWith("SELECT a, b\nFROM t\nWHERE x = 1;"));
    EXPECT_EQ(editor.text().count("FROM t"), 20'000);
    type("z");
    EXPECT_TRUE(editor.text().startsWith("z"));
    press("⌘Z");
    press("⌘Z");
    EXPECT_EQ(editor.text(), script);
}

TEST_F(SQLEditorTest, AFormattedLongScriptGoesBackBetweenEventsAsOneUndoStep)
{
    const QString script = "select 1;\n" + QString("select 'a\r\nb😀',c from t where x=1;\r\n").repeated(40'000);
    const QString formatted = SQLFormatter::format(script);
    load("select 1;|" + script.sliced(9));
    editor.format();
    ASSERT_TRUE(eventually([&] { return view.buffer().isReplacing(); }));
    // Between slices the window paints, shows the new text, and takes no keys.
    EXPECT_TRUE(editor.isFormatting());
    EXPECT_EQ(editor.text(), formatted);
    view.grab();
    type("z");
    ASSERT_TRUE(eventually([&] { return !editor.isFormatting(); }));
    EXPECT_EQ(editor.text(), formatted);
    EXPECT_EQ(view.buffer().content().mid(0, view.buffer().contentLength()),
              view.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'));
    EXPECT_EQ(editor.caret(), formatted.indexOf(u';'));
    EXPECT_EQ(editor.currentSQL(), "SELECT 1");

    press("⌘Z");
    EXPECT_EQ(editor.text(), script);
    press("⌘Z");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.text(), script);
    EXPECT_FALSE(view.buffer().canUndo());
    press("⇧⌘Z");
    EXPECT_EQ(editor.text(), formatted);
}

TEST_F(SQLEditorTest, ACaretPutElsewhereWhileFormattingEndsThereInTheNewText)
{
    const QString statement = "select a,b from t where x=1;\r\n";
    const QString script = statement.repeated(2) + "select id from first_table where y=2;\r\n"
                           + statement.repeated(60'000) + "select z from last_table where q=3;\r\n";
    const QString formatted = SQLFormatter::format(script);
    // Clicked while the worker formats, and while the new text goes in: above the slices put in or beyond them.
    const std::tuple<const char *, bool, bool> cases[] = {
        {"first_table", false, false}, {"first_table", true, false}, {"last_table", true, true}};
    for (const auto &[word, isPuttingBack, scrollsDown] : cases) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.format();
        if (isPuttingBack) {
            ASSERT_TRUE(eventually([&] { return view.buffer().isReplacing(); }));
        }
        if (scrollsDown)
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf(word));
        const qsizetype intoWord =
            view.selection().start - view.buffer().content().mid(0, view.buffer().contentLength()).indexOf(word);
        ASSERT_TRUE(intoWord > 0 && intoWord < qsizetype(strlen(word))) << word;
        ASSERT_TRUE(editor.isFormatting());

        ASSERT_TRUE(eventually([&] { return !editor.isFormatting(); }));
        EXPECT_EQ(editor.text(), formatted);
        EXPECT_EQ(editor.caret(), formatted.indexOf(word) + intoWord) << word << isPuttingBack;
        press("⌘Z");
        EXPECT_EQ(editor.text(), script);
    }
}

TEST_F(SQLEditorTest, ALongChangeGoesInBySlicesWhateverItsShape)
{
    // Slices that put in more than they take out, fewer, or as many, with a long text kept before or after them.
    const QString line = "SELECT 'x\r\ny😀', 2;\r\n";
    const QString other = "select 1;\n";
    const std::pair<QString, QString> cases[] = {
        {line.repeated(3'000), line.repeated(3'000) + other.repeated(20'000)},
        {line.repeated(30'000), other.repeated(100)},
        {line.repeated(10'000), other.repeated(10'000)},
        {line.repeated(20'000), line.repeated(5'000) + other.repeated(8'000) + line.repeated(10'000)},
    };
    for (const auto &[before, after] : cases) {
        editor.load(before);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.setText(after);
        EXPECT_TRUE(view.buffer().isReplacing());
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), after);
        EXPECT_EQ(view.buffer().content().mid(0, view.buffer().contentLength()),
                  view.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'));
        view.undo();
        EXPECT_EQ(editor.text(), before);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        view.redo();
        EXPECT_EQ(editor.text(), after);
    }
}

TEST_F(SQLEditorTest, AScriptFormattedBeforeItIsAllInIsStillOneUndoStepFromItsText)
{
    // Many short lines load slowly, and format quickly.
    const QString script = QString("select 1;\r\n").repeated(300'000);
    editor.load(script);
    editor.format();
    ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !editor.isFormatting(); }));
    EXPECT_EQ(editor.text(), SQLFormatter::format(script));
    press("⌘Z");
    EXPECT_EQ(editor.text(), script);
}

TEST_F(SQLEditorTest, UndoAndRedoOfFormatGiveBackTheExactTextsAndCarets)
{
    // Short enough to go back at once, and long enough to go back by slices.
    const QString statement = "select 'a\r\nb😀\rc',d from t where x=1;\r\n";
    for (const int count : {3, 40'000}) {
        const QString script = statement.repeated(count) + "select last from t;";
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        const qsizetype before = script.indexOf("last") + 2;
        editor.setCaret(before);
        editor.format();
        ASSERT_TRUE(eventually([&] { return !editor.isFormatting(); }));
        const QString formatted = editor.text();
        const qsizetype after = editor.caret();
        ASSERT_EQ(formatted.mid(after - 2, 4), "last");
        // Each way twice, since a step trades its sides each time.
        for (int round = 0; round < 2; ++round) {
            press("⌘Z");
            ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
            EXPECT_EQ(editor.text(), script) << count;
            EXPECT_EQ(editor.caret(), before) << count;
            // A lone CR stands for itself in the buffer.
            EXPECT_EQ(view.buffer().content().mid(0, view.buffer().contentLength()).replace(u'\r', u'\n'),
                      view.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'));
            press("⇧⌘Z");
            ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
            EXPECT_EQ(editor.text(), formatted) << count;
            EXPECT_EQ(editor.caret(), after) << count;
        }
        type("z");
        EXPECT_EQ(editor.text(), QString(formatted).insert(after, u'z'));
    }
}

TEST_F(SQLEditorTest, UndoTakesBackWhatUsersThinkOfAsOneEditAndTypingDropsRedo)
{
    // The text with the caret, what is typed or pressed, and the text and caret after one undo.
    const std::tuple<const char *, std::vector<const char *>, const char *> cases[] = {
        {"ab|", {"c", "d", "e"}, "ab|"},
        {"SELECT a|", {" ", "b", "c"}, "SELECT a|"},
        {"SELECT a|", {"b", " ", "c"}, "SELECT ab|"},
        {"abcd|", {"⌫", "⌫", "⌫"}, "abcd|"},
        {"|abcd", {"⌦", "⌦"}, "|abcd"},
        {"ab|", {"c", "⌫"}, "abc|"},
        {"a\r\nb|", {"↩", "c"}, "a\r\nb\r\n|"},
    };
    for (const auto &[start, keys, undone] : cases) {
        load(start);
        for (const QString key : keys)
            QStringList{"⌫", "⌦", "↩"}.contains(key) ? press(key.toUtf8().constData()) : type(key);
        const QString edited = editor.text();
        press("⌘Z");
        EXPECT_EQ(withCaret(), undone) << start;
        press("⇧⌘Z");
        EXPECT_EQ(editor.text(), edited) << start;
    }

    load("SELECT|");
    type(" 1");
    press("⌘Z");
    type("2");
    press("⇧⌘Z");
    EXPECT_EQ(editor.text(), "SELECT2");
    press("⌘Z");
    press("⌘Z");
    EXPECT_EQ(withCaret(), "SELECT|");
    view.redo();
    EXPECT_EQ(withCaret(), "SELECT2|");
    EXPECT_FALSE(view.buffer().canRedo());
}

TEST_F(SQLEditorTest, ALongUndoGoesInBetweenEventsAndTakesNoEditsUntilItIsIn)
{
    const QString script = QString("select 'a\r\nb😀',c from t where x=1;\r\n").repeated(40'000);
    const QString pasted = QString("SELECT 2;\n").repeated(20'000);
    editor.load(script);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    editor.format();
    ASSERT_TRUE(eventually([&] { return !editor.isFormatting(); }));
    const QString formatted = editor.text();
    press("⌘Z");
    ASSERT_TRUE(view.buffer().isReplacing());
    view.grab();
    type("z");
    press("⌫");
    QApplication::clipboard()->setText("pasted");
    press("⌘V");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.text(), script);

    // Another step asked for meanwhile comes after it.
    press("⇧⌘Z");
    ASSERT_TRUE(view.buffer().isReplacing());
    press("⌘Z");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.text(), script);

    // A long paste goes back, leaving nothing in its place.
    editor.setCaret(0);
    QApplication::clipboard()->setText(pasted);
    press("⌘V");
    press("⌘Z");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(withCaret(), "|" + script);
    press("⇧⌘Z");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(withCaret(), pasted + "|" + script);
}

TEST_F(SQLEditorTest, ALongTextSetFromOutsideIsComparedOnAWorkerTakingNoKeysMeanwhile)
{
    const QString before = QString("select 'a\r\nb😀',c from t;\r\n").repeated(30'000) + "select last;";
    const QString after = QString(before).replace("last", "first");
    editor.load(before);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    editor.setText(after);
    EXPECT_TRUE(editor.isLoading());
    EXPECT_EQ(editor.text(), after);
    type("z");
    press("⌘↩");
    EXPECT_TRUE(runs.empty());
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.text(), after);
    // The statement is found in the new text, on a worker when it takes longer than the key to read.
    ASSERT_TRUE(eventually([&] { return !runs.empty(); }));
    EXPECT_EQ(runs, (Runs{{"select first", false}}));
    // Behind what differs.
    EXPECT_EQ(editor.caret(), after.lastIndexOf("st;"));

    view.undo();
    EXPECT_EQ(editor.text(), before);
    view.redo();
    EXPECT_EQ(editor.text(), after);
}

TEST_F(SQLEditorTest, LineKeysIndentAndComment)
{
    load("  a,|");
    press("⇧↩");
    press("Tab");
    type("1");
    EXPECT_EQ(editor.text(), "  a,\n    1");
    press("⌘A");
    press("⌘/");
    EXPECT_EQ(editor.text(), "  -- a,\n  --   1");
    press("⌘/");
    press("⇧Tab");
    EXPECT_EQ(editor.text(), "a,\n  1");
    press("⌘Z");
    EXPECT_EQ(editor.text(), "  a,\n    1");
}

TEST_F(SQLEditorTest, FindsWrapsAndReplaces)
{
    const QString script = "SELECT total FROM orders;\r\nSELECT Total, subtotal FROM totals;";
    editor.load(script);
    press("⌘F");
    type("total");
    EXPECT_TRUE(shows(&editor, "1 of 4"));
    press("⇧↩");
    EXPECT_TRUE(shows(&editor, "4 of 4"));
    press("⌘G");
    press("↩");
    EXPECT_EQ(selected(), "Total");
    click(&editor, "Match case");
    EXPECT_TRUE(shows(&editor, "2 of 3"));

    press("⌥⌘F");
    fill(find(&editor, "replacementText"), "total_net");
    snapshot(&editor, "editor-find");
    press("↩");
    EXPECT_THAT(editor.text(), Has("Total, subtotal_net FROM totals"));
    view.undo();
    click(&editor, "Replace All");
    EXPECT_EQ(editor.text(), "SELECT total_net FROM orders;\r\nSELECT Total, subtotal_net FROM total_nets;");

    fill(find(&editor, "findText"), "absent");
    EXPECT_TRUE(shows(&editor, "No matches"));
    click(&editor, "Replace");
    press("Esc");
    EXPECT_FALSE(findVisible(&editor, "findBar"));
    press("⌘Z");
    EXPECT_EQ(editor.text(), script);
}

TEST_F(SQLEditorTest, LoadsALongScriptBetweenEventsTakingNoKeysUntilItIsIn)
{
    const QString script = QString("SELECT 'a\r\nb';\r\n\r\n").repeated(100'000) + "SELECT last;";
    std::vector<QString> runs;
    QObject::connect(&editor, &SQLEditor::runRequested, [&](const QString &sql, bool) { runs.push_back(sql); });
    editor.load(script);
    ASSERT_TRUE(editor.isLoading());
    EXPECT_LT(view.buffer().content().size(), script.size());
    EXPECT_EQ(editor.text(), script);
    type("x");
    press("⌘↩");
    EXPECT_TRUE(runs.empty());

    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.text(), script);
    EXPECT_EQ(runs, std::vector<QString>{"SELECT 'a\r\nb'"});
    press("⌘Z");
    EXPECT_EQ(editor.text(), script);

    // The box at the end waits for the statements before it, which are read between events.
    press("⌘End");
    ASSERT_TRUE(eventually([&] { return !view.isReadingAhead(); }));
    EXPECT_EQ(editor.currentSQL(), "SELECT last");
    type("x");
    EXPECT_EQ(editor.text(), script + "x");
}

// While a long script goes in, or Format is at work on one, the editor takes no keys: a note over the text says why,
// and how far a load has got, and goes as soon as the editor takes keys again.
TEST_F(SQLEditorTest, ANoteSaysWhatALongScriptIsBusyWithUntilItTakesKeysAgain)
{
    const auto note = [&] {
        const auto *text = findVisible<Label>(&editor, "busyText");
        return text ? text->text() : QString();
    };
    const QString line = "select a, b from t where x = 1;\n";
    const std::tuple<const char *, qsizetype, std::function<void()>, const char *> works[] = {
        {"a load", 600'000, [] {}, "Opening the script… "},
        {"Format", 60'000, [&] { editor.format(); }, "Formatting…"},
    };
    for (const auto &[work, lines, start, says] : works) {
        editor.load(line.repeated(lines));
        start();
        QString seen;
        ASSERT_TRUE(eventually([&] {
            return !(seen = note()).isEmpty() || (!editor.isLoading() && !editor.isFormatting());
        })) << work;
        EXPECT_TRUE(seen.startsWith(says)) << work << ": " << seen.toStdString();
        EXPECT_TRUE(editor.isLoading() || editor.isFormatting()) << work;
        ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !editor.isFormatting(); })) << work;
        EXPECT_EQ(note(), QString()) << work;
    }
}

TEST_F(SQLEditorTest, ACaretPutElsewhereWhileALongScriptLoadsStaysThere)
{
    const QString script =
        "SELECT 1;\r\nSELECT id FROM first_table;\r\n" + QString("SELECT 'a\r\nb';\r\n").repeated(100'000);
    editor.load(script);
    ASSERT_TRUE(editor.isLoading());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOf("first_table"));
    const qsizetype clicked = editor.caret();
    EXPECT_GT(clicked, script.indexOf("first_table"));
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.caret(), clicked);
}

/// Whether the buffer's text stands position for position with the document: its lines, and a break between each.
bool followsTheDocument(const SQLTextView &view)
{
    const QString content = view.buffer().content().mid(0, view.buffer().contentLength());
    for (QTextBlock line = view.document()->begin(); line.isValid(); line = line.next()) {
        const qsizetype end = line.position() + line.length() - 1;
        if (end > content.size() || content.sliced(line.position(), line.length() - 1) != line.text())
            return false;
        const bool isLast = !line.next().isValid();
        const bool endsAPiece = view.buffer().isSoftBreak(end);
        if (isLast ? end != content.size()
                   : !endsAPiece && !QStringLiteral("\n\r\u2029\uFDD0\uFDD1").contains(content[end]))
            return false;
    }
    return true;
}

TEST_F(SQLEditorTest, LoadsALongScriptExactlyWhateverItsBreaksAndCharacters)
{
    // Long enough to go in by slices; each kind of break, and characters that a document could take for others.
    const QString line = QStringLiteral("SELECT 'a\u2028b\u00A0c\uFFFC\0d\te😀', `x\uFDD0y`; -- \U0001F600\n");
    for (const QString &script : {line.repeated(4'000), QString(line).replace("\n", "\r").repeated(4'000),
                                  QString(line).replace("\n", "\r\n").repeated(4'000),
                                  QString(line).replace("\n", "\u2029").repeated(2'000) + line.repeated(2'000),
                                  line.repeated(3'000) + "\r" + line.repeated(1'000) + "😀"}) {
        const QString kept = script;
        editor.load(script);
        ASSERT_TRUE(editor.isLoading());
        // The line numbers take their width once, for every line there will be.
        const qsizetype lines = view.buffer().lineCount();
        EXPECT_TRUE(followsTheDocument(view));
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), script);
        EXPECT_TRUE(followsTheDocument(view));
        EXPECT_EQ(lines, view.document()->blockCount());
        // A script of many lines is read from its top.
        EXPECT_EQ(editor.caret(), 0);
        EXPECT_FALSE(view.buffer().canUndo());

        press("⌘End");
        type("x");
        press("⌘Home");
        type("y");
        EXPECT_EQ(editor.text(), "y" + script + "x");
        EXPECT_TRUE(followsTheDocument(view));
        press("⌘Z");
        press("⌘Z");
        EXPECT_EQ(editor.text(), script);
        EXPECT_EQ(script, kept);
    }
}

/// What is still going into the editor when more is asked for: Format at work on the worker, its new text going in by
/// slices, a long Undo of it, or a long paste.
enum class LongChange { formatting, putBack, undo, paste };

/// A script with a history: "z" typed before it, then Format, or else a paste at its end.
struct LongChanges
{
    QString script = QString("select 'a\r\nb😀',c from t where x=1;\r\n").repeated(20'000);
    QString typed = "z" + script;
    QString formatted = SQLFormatter::format(typed);
    QString pasted = QString("SELECT 'p\rq\u2029';\r\n").repeated(60'000);

    /// Starts the change and serves no event after it. Returns the text that it ends with.
    QString start(SQLEditor &editor, LongChange change) const
    {
        SQLTextView &view = editor.textView();
        editor.load(script);
        EXPECT_TRUE(eventually([&] { return !editor.isLoading(); }));
        editor.setCaret(0);
        type("z");
        switch (change) {
        case LongChange::formatting:
            editor.format();
            return formatted;
        case LongChange::putBack:
            editor.format();
            EXPECT_TRUE(eventually([&] { return view.buffer().isReplacing(); }));
            return formatted;
        case LongChange::undo:
            editor.format();
            EXPECT_TRUE(eventually([&] { return !editor.isFormatting(); }));
            QTest::keySequence(&view, QKeySequence::Undo);
            return typed;
        case LongChange::paste:
            QApplication::clipboard()->setText(pasted);
            editor.setCaret(typed.size());
            QTest::keySequence(&view, QKeySequence::Paste);
            return typed + pasted;
        }
        return {};
    }
};

using Keys = std::vector<QKeySequence::StandardKey>;
constexpr QKeySequence::StandardKey undoKey = QKeySequence::Undo, redoKey = QKeySequence::Redo;

TEST_F(SQLEditorTest, UndoAndRedoPressedWhileALongChangeGoesInWaitForItAndEachCountsOnce)
{
    const LongChanges changes;
    const QString &typed = changes.typed, &formatted = changes.formatted, &script = changes.script;
    // What goes in, the keys pressed meanwhile, and the text that the editor ends with.
    const std::tuple<LongChange, Keys, QString> cases[] = {
        {LongChange::formatting, {undoKey}, typed},
        {LongChange::formatting, {undoKey, redoKey}, formatted},
        {LongChange::putBack, {undoKey}, typed},
        {LongChange::putBack, {undoKey, undoKey}, script},
        // Nothing is left to undo the third time, so the Redo puts back the first step.
        {LongChange::putBack, {undoKey, undoKey, undoKey, redoKey}, typed},
        {LongChange::undo, {redoKey}, formatted},
        {LongChange::undo, {undoKey, redoKey, redoKey}, formatted},
        {LongChange::paste, {undoKey}, typed},
        {LongChange::paste, {undoKey, redoKey}, typed + changes.pasted},
    };
    for (const auto &[change, keys, expected] : cases) {
        const QString going = changes.start(editor, change);
        for (const auto key : keys)
            QTest::keySequence(&view, key);
        // The change stays as it goes, and the window serves events meanwhile.
        EXPECT_EQ(editor.text(), change == LongChange::formatting ? typed : going) << int(change);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !editor.isFormatting(); }));
        EXPECT_EQ(editor.text(), expected) << int(change) << keys.size();
        EXPECT_TRUE(followsTheDocument(view));
        EXPECT_FALSE(view.isReadOnly());
    }
}

TEST_F(SQLEditorTest, ATextSetWhileALongChangeGoesInReadsBackAtOnceAndGoesInAfterIt)
{
    const LongChanges changes;
    const QString other = QString(changes.formatted).replace("x = 1", "x = 2");
    // What goes in, the keys pressed before the text is set, the text set, and the text that an Undo then gives.
    const std::tuple<LongChange, Keys, QString, QString> cases[] = {
        {LongChange::putBack, {}, "SELECT 1", changes.formatted},
        {LongChange::putBack, {}, other, changes.formatted},
        {LongChange::putBack, {undoKey}, other, changes.typed},
        {LongChange::undo, {}, other, changes.typed},
        {LongChange::paste, {}, "SELECT 1", changes.typed + changes.pasted},
    };
    for (const auto &[change, keys, text, undone] : cases) {
        changes.start(editor, change);
        for (const auto key : keys)
            QTest::keySequence(&view, key);
        editor.setText(text);
        EXPECT_EQ(editor.text(), text);
        EXPECT_TRUE(editor.isLoading());
        type("q");
        EXPECT_EQ(editor.text(), text);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), text) << int(change);
        EXPECT_TRUE(followsTheDocument(view));

        press("⌘Z");
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), undone) << int(change);
    }
}

TEST_F(SQLEditorTest, ALongPasteGoesInBySlicesAsOneUndoStepTakingNoKeysMeanwhile)
{
    const QString pasted = QString("SELECT 'a\r\nb\rc😀\u2029', d;\n").repeated(20'000);
    const QString script = "SELECT 1;\r\nSELECT 2;";
    // The script, and the span of it selected when the paste comes, which a long script has in full.
    const std::pair<QString, TextSpan> cases[] = {
        {script, {9, 9}},
        {script, {0, 0}},
        {script, {7, 19}},
        {QString(pasted).replace("d;", "e;"), {0, pasted.size()}},
    };
    for (const auto &[before, selected] : cases) {
        editor.load(before);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        view.select({view.buffer().position(selected.start), view.buffer().position(selected.end)});
        QApplication::clipboard()->setText(pasted);
        const QString after = QString(before).replace(selected.start, selected.length(), pasted);

        QTest::keySequence(&view, QKeySequence::Paste);
        EXPECT_TRUE(editor.isLoading());
        EXPECT_EQ(editor.text(), after);
        QTest::keyClicks(&view, "q");
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), after);
        EXPECT_TRUE(followsTheDocument(view));
        EXPECT_EQ(editor.caret(), selected.start + pasted.size());

        press("⌘Z");
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), before) << selected.start;
        EXPECT_EQ(editor.caret(), selected.start);
        EXPECT_TRUE(followsTheDocument(view));
        press("⇧⌘Z");
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), after);
    }
}

TEST_F(SQLEditorTest, AnEditOfALongSelectionGoesInBySlicesAsOneUndoStep)
{
    const QString script = QString("SELECT 'a\r\nb\rc😀\u2029', d;\r\n").repeated(4'000);
    // A selection inside the script, and one of all of it.
    const TextSpan selections[] = {{7, script.size() - 5}, {0, script.size()}};
    const auto pressing = [](const char *keys) { return [keys] { press(keys); }; };
    const auto menuCut = [this] { choose(contextMenu(&view), {"Cut"}); };
    const auto typing = [this] { QTest::keyClicks(&view, "x"); };
    // Each edit, with what it puts in place of the selection and whether it copies that.
    const std::tuple<const char *, std::function<void()>, QString, bool> edits[] = {
        {"⌘X", pressing("⌘X"), {}, true},
        {"Cut in the menu", menuCut, {}, true},
        {"Delete", pressing("Delete"), {}, false},
        {"Backspace", pressing("Backspace"), {}, false},
        {"⌘Backspace", pressing("⌘Backspace"), {}, false},
        {"a typed key", typing, "x", false},
        {"⌘V", pressing("⌘V"), "SELECT 2;", false},
    };
    for (const TextSpan &selected : selections) {
        for (const auto &[edit, input, put, copies] : edits) {
            editor.load(script);
            ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
            view.select({view.buffer().position(selected.start), view.buffer().position(selected.end)});
            QApplication::clipboard()->setText("SELECT 2;");
            const QString after = QString(script).replace(selected.start, selected.length(), put);

            QSignalSpy slices(&view.buffer(), &ScriptBuffer::replacingStarted);
            input();
            EXPECT_EQ(slices.count(), 1) << edit;
            EXPECT_EQ(editor.text(), after) << edit;
            ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
            EXPECT_EQ(editor.text(), after) << edit;
            EXPECT_TRUE(followsTheDocument(view));
            EXPECT_EQ(editor.caret(), selected.start + put.size()) << edit;
            if (copies) {
                EXPECT_EQ(QApplication::clipboard()->text(), script.sliced(selected.start, selected.length())) << edit;
            }

            expectOneUndoStep(script, after, edit);
        }
    }
}

TEST_F(SQLEditorTest, ALongChangeIsShownAFewTimesWhileItGoesInNotAfterEachSliceAndAllOnceItIsIn)
{
    const QString script =
        QString("SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.id;\n").repeated(150'000);
    // A key over all of it, and its Undo, which puts it all back.
    const std::pair<const char *, QString> changes[] = {{"Backspace", QString()}, {"⌘Z", script}};
    editor.load(script);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    press("⌘A");
    for (const auto &[keys, after] : changes) {
        Repaints repaints(*view.viewport());
        // A slice puts some in, or takes some out.
        int slices = 0;
        const auto state = [&] { return std::pair(view.buffer().contentLength(), view.buffer().replacingProgress()); };
        press(keys);
        ASSERT_TRUE(view.buffer().isReplacing()) << keys;
        const int paintsAtKey = repaints.count;
        for (auto last = state(); view.buffer().isReplacing();) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const auto now = state();
            slices +=
                now.first != last.first || (now.second && last.second && now.second->newUpTo != last.second->newUpTo);
            last = now;
        }
        const int paintsWhileGoingIn = repaints.count - paintsAtKey;
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        // Many slices, and a showing for a few of them at most: each slice would repaint the screen.
        EXPECT_GT(slices, 10) << keys;
        EXPECT_LE(paintsWhileGoingIn * 2, slices) << keys;
        EXPECT_EQ(editor.text(), after) << keys;
        // Once it is in, the screen shows what a fresh paint of the text shows.
        settle();
        EXPECT_TRUE(showsAsDrawnAfresh(&editor)) << keys;
    }
}

// Each slice of a long change changes the statement at the caret from where it goes in, so reading it meanwhile would
// read again all of a long statement that was read before, each pass. It is read once the change is in.
TEST_F(SQLEditorTest, TheStatementAtTheCaretIsReadOnceALongChangeIsInNotWhileItGoesIn)
{
    const QString row = "1024, 'Ada', ";
    const QString script = "SELECT 1 FROM t WHERE n IN (" + row.repeated(1'500'000) + "0);\n";
    for (const QString &typed : {QString("x"), QString()}) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        press("⌘A");
        typed.isEmpty() ? press("Backspace") : type(typed);
        ASSERT_TRUE(view.buffer().isReplacing()) << typed;
        int readings = 0;
        while (view.buffer().isReplacing()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            readings += view.buffer().isReplacing() && view.isReadingAhead();
        }
        EXPECT_EQ(readings, 0) << typed;
        ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !view.isReadingAhead(); }));
        EXPECT_TRUE(view.buffer().knowsStatementAt(view.statementProbe())) << typed;
        EXPECT_EQ(editor.text(), typed);
    }
}

TEST_F(SQLEditorTest, ALineKeyOverALongSelectionEditsAsOverAShortOneInOneUndoStep)
{
    // Lines of each kind that the keys tell apart, one of them long enough to go in as pieces; the second script's
    // lines are all comments.
    const QString mixed =
        QString("  SELECT a,\r\n\tb\n\n-- note\r\n    --\n  -- x\r\n" + QString("x, ").repeated(1'500) + "\n")
            .repeated(12);
    const QString comments = QString("  -- a\r\n--\n\n\t-- b, " + QString("y, ").repeated(1'500) + "\n").repeated(12);
    using enum LineEdits::Command;
    const std::tuple<const char *, Qt::Key, Qt::KeyboardModifier, LineEdits::Command> keys[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier, indent},
        {"⇧Tab", Qt::Key_Backtab, Qt::ShiftModifier, outdent},
        {"⌘/", Qt::Key_Slash, Qt::ControlModifier, toggleComment}};
    for (const QString &script : {mixed, comments}) {
        // From inside a line to inside another, all of it, and up to the start of a line, which stays as it is.
        const TextSpan selections[] = {
            {5, script.size() - 7}, {0, script.size()}, {script.indexOf("\n--") + 1, script.lastIndexOf("\n--") + 1}};
        for (const TextSpan &selected : selections) {
            for (const auto &[key, code, modifier, command] : keys) {
                // As the key edits a short selection, line by line in the document.
                SQLView shortWay(script);
                ASSERT_TRUE(eventually([&] { return !shortWay.buffer().isLoading(); }));
                QTextCursor cursor(shortWay.document());
                cursor.setPosition(shortWay.buffer().position(selected.start));
                cursor.setPosition(shortWay.buffer().position(selected.end), QTextCursor::KeepAnchor);
                LineEdits::edit(shortWay.buffer(), cursor, command);
                const QString after = shortWay.text();
                ASSERT_NE(after, script) << key;

                editor.load(script);
                ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
                view.select({view.buffer().position(selected.start), view.buffer().position(selected.end)});
                // A key typed while the text is edited on the worker is not taken.
                QTest::keyClick(&view, code, modifier);
                QTest::keyClicks(&view, "q");
                ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !editor.isFormatting(); }));
                EXPECT_EQ(editor.text(), after) << key << " " << selected.start;
                EXPECT_TRUE(followsTheDocument(view));
                EXPECT_EQ(editor.caret(), after.size() - ScriptBuffer::difference(script, after)->tail) << key;
                expectOneUndoStep(script, after, key);
            }
        }
    }
}

TEST_F(SQLEditorTest, ALongTextDroppedInGoesInBySlicesAsOneUndoStep)
{
    const QString script = "SELECT 1;\r\nSELECT 2;";
    const QString dropped = QString("SELECT 'a\r\nb', d;\n").repeated(4'000);
    editor.load(script);
    auto *data = new QMimeData;
    data->setText(dropped);
    const QPoint point = pointOf("2;");
    const qsizetype at = view.buffer().offset(view.cursorForPosition(point).position());
    QDragEnterEvent enter(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &move);
    QSignalSpy slices(&view.buffer(), &ScriptBuffer::replacingStarted);
    QDropEvent drop(point, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    EXPECT_EQ(slices.count(), 1);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    const QString after = QString(script).insert(at, dropped);
    EXPECT_EQ(editor.text(), after);
    EXPECT_TRUE(followsTheDocument(view));
    expectOneUndoStep(script, after, "drop");
    delete data;
}

/// Sends a drag over the viewport to the point and drops it there; returns the drop's action, none when refused.
Qt::DropAction dropInto(SQLView &view, const QMimeData &data, QPoint point, Qt::KeyboardModifiers modifiers = {})
{
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(point, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view.viewport(), &enter);
    QDragMoveEvent move(point, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view.viewport(), &move);
    QDropEvent drop(point, actions, &data, Qt::LeftButton, modifiers);
    QApplication::sendEvent(view.viewport(), &drop);
    return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

/// The text with the span moved to the offset, as a drop of it there leaves it.
QString moved(QString text, TextSpan span, qsizetype to)
{
    const QString taken = text.sliced(span.start, span.length());
    return text.remove(span.start, span.length()).insert(to > span.end ? to - span.length() : to, taken);
}

TEST_F(SQLEditorTest, ADropOfTheSelectionMovesItOrWithCtrlCopiesItAndSelectsWhatWasDropped)
{
    const QString script = "SELECT a;\r\nSELECT bb;\r\nSELECT ccc;";
    const qsizetype b = script.indexOf("bb;");
    const struct
    {
        const char *name;
        TextSpan selected; ///< offsets
        const char *dropOn;
        Qt::KeyboardModifiers modifiers;
    } cases[] = {
        {"a move forwards, across a CR LF", {b, b + 5}, "ccc", Qt::NoModifier},
        {"a move backwards", {b, b + 5}, "a;", Qt::NoModifier},
        {"a move of the whole first line", {0, b - 7}, "ccc", Qt::NoModifier},
        {"a copy", {b, b + 3}, "ccc", Qt::ControlModifier},
        {"onto the selection itself", {b, b + 5}, "b;", Qt::NoModifier},
    };
    for (const auto &each : cases) {
        editor.load(script);
        ScriptBuffer &buffer = view.buffer();
        view.select({buffer.position(each.selected.start), buffer.position(each.selected.end)});
        const std::unique_ptr<QMimeData> data(view.dragData());
        const QPoint point = pointOf(each.dropOn);
        const qsizetype at = buffer.offset(view.cursorForPosition(point).position());
        const bool isOnSelection = at >= each.selected.start && at <= each.selected.end;
        const bool copies = each.modifiers & Qt::ControlModifier;
        const QString dragged = script.sliced(each.selected.start, each.selected.length());
        const Qt::DropAction action = dropInto(view, *data, point, each.modifiers);
        if (isOnSelection) {
            EXPECT_EQ(action, Qt::IgnoreAction) << each.name;
            EXPECT_EQ(editor.text(), script) << each.name;
            EXPECT_EQ(selected(), dragged) << each.name;
            EXPECT_FALSE(buffer.canUndo()) << each.name;
            continue;
        }
        EXPECT_EQ(action, copies ? Qt::CopyAction : Qt::MoveAction) << each.name;
        const QString after = copies ? QString(script).insert(at, dragged) : moved(script, each.selected, at);
        EXPECT_EQ(editor.text(), after) << each.name;
        EXPECT_EQ(selected(), dragged) << each.name;
        const qsizetype droppedAt = !copies && at > each.selected.end ? at - dragged.size() : at;
        EXPECT_EQ(buffer.offset(view.selection().start), droppedAt) << each.name;
        EXPECT_TRUE(followsTheDocument(view)) << each.name;
        expectOneUndoStep(script, after, each.name);
    }
}

/// A short text dropped far off goes out and in as two edits, without rewriting the long stretch between as a change
/// by slices, and two steps of Undo take it back.
TEST_F(SQLEditorTest, AShortSelectionDroppedFarOffMovesWithoutRewritingWhatLiesBetween)
{
    const QString filler = QString("SELECT 1;\r\n").repeated(200'000);
    const QString script = "SELECT first;\r\n" + filler + "SELECT last;";
    for (const bool isForwards : {true, false}) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        ScriptBuffer &buffer = view.buffer();
        const QString word = isForwards ? "first" : "last";
        const qsizetype start = script.indexOf(word);
        view.select({buffer.position(start), buffer.position(start + word.size())});
        const std::unique_ptr<QMimeData> data(view.dragData());
        const QString target = isForwards ? "last" : "first";
        // The drop point is on screen, the selection far off.
        QScrollBar &scroll = *view.verticalScrollBar();
        scroll.setValue(isForwards ? scroll.maximum() : 0);
        settle();
        QTextCursor onTarget(view.document());
        onTarget.setPosition(buffer.position(script.indexOf(target) + 1));
        const QPoint point = view.cursorRect(onTarget).center();
        const qsizetype at = buffer.offset(view.cursorForPosition(point).position());
        ASSERT_LE(std::abs(at - script.indexOf(target)), target.size()) << isForwards;
        ASSERT_EQ(dropInto(view, *data, point), Qt::MoveAction) << isForwards;
        EXPECT_FALSE(buffer.isReplacing()) << isForwards;
        const QString after = moved(script, {start, start + word.size()}, at);
        EXPECT_EQ(editor.text(), after) << isForwards;
        EXPECT_EQ(selected(), word) << isForwards;
        EXPECT_TRUE(followsTheDocument(view)) << isForwards;
        press("⌘Z");
        press("⌘Z");
        EXPECT_EQ(editor.text(), script) << isForwards;
    }
}

/// A long selection dropped a line off goes in by slices as one change, reading as its end text all along, with
/// the lines that its ends make where they meet the text between: a CR and an LF that meet there are one break.
TEST_F(SQLEditorTest, ALongSelectionDroppedALineOffMovesBySlicesWithTheLinesItsEndsMake)
{
    const QString lines =
        "SELECT " + QString("x, ").repeated(20'000) + "y;\r\n" + QString("SELECT 'a\r\nb' AS q;\r\n").repeated(30'000);
    const QString before = "SELECT 1;\r\n", after = "SELECT 3;";
    const struct
    {
        const char *name;
        QString moved;
        QString passed;
        bool isForwards;
    } cases[] = {
        {"forwards", lines, "SELECT 2;\r\n", true},
        {"backwards", lines, "SELECT 2;\r\n", false},
        {"forwards, behind a CR that meets the moved LF", "\n" + lines, "SELECT 2;\r", true},
        {"backwards, before an LF that meets the moved CR", lines + "SELECT 4;\r", "\nSELECT 2;\n", false},
    };
    const auto linesOf = [](const QString &text) {
        return 1 + text.count(u'\n') + text.count(u'\r') - text.count(QString("\r\n"));
    };
    for (const auto &each : cases) {
        const QString script =
            each.isForwards ? before + each.moved + each.passed + after : before + each.passed + each.moved + after;
        const QString expected =
            before + (each.isForwards ? each.passed + each.moved : each.moved + each.passed) + after;
        const qsizetype start = before.size() + (each.isForwards ? 0 : each.passed.size());
        const qsizetype to = each.isForwards ? start + each.moved.size() + each.passed.size() : before.size();
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); })) << each.name;
        ScriptBuffer &buffer = view.buffer();
        view.select({buffer.position(start), buffer.position(start + each.moved.size())});
        const std::unique_ptr<QMimeData> data(view.dragData());
        QScrollBar &scroll = *view.verticalScrollBar();
        scroll.setValue(each.isForwards ? scroll.maximum() : 0);
        settle();
        QTextCursor onTarget(view.document());
        onTarget.setPosition(buffer.position(to));
        const QPoint point = view.cursorRect(onTarget).center();
        ASSERT_EQ(buffer.offset(view.cursorForPosition(point).position()), to) << each.name;
        QSignalSpy slices(&buffer, &ScriptBuffer::replacingStarted);
        ASSERT_EQ(dropInto(view, *data, point), Qt::MoveAction) << each.name;
        ASSERT_EQ(slices.count(), 1) << each.name;
        EXPECT_EQ(slices.front().front().toLongLong(), before.size() + each.moved.size() + each.passed.size())
            << each.name;
        EXPECT_TRUE(buffer.isReplacing()) << each.name;
        EXPECT_TRUE(editor.text() == expected) << each.name;
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); })) << each.name;
        EXPECT_TRUE(editor.text() == expected) << each.name;
        // Where a CR LF forms at an end, the selection can't part it.
        const bool endsMeet = linesOf(expected) < linesOf(script);
        EXPECT_TRUE(endsMeet ? std::abs(selected().size() - each.moved.size()) == 1 : selected() == each.moved)
            << each.name;
        EXPECT_EQ(buffer.lineCount(), linesOf(expected)) << each.name;
        EXPECT_TRUE(followsTheDocument(view)) << each.name;
        // The drop didn't wait for the drag's text, which is still what was dragged.
        EXPECT_TRUE(data->text() == each.moved) << each.name;
        expectOneUndoStep(script, expected, each.name);
        EXPECT_EQ(buffer.lineCount(), linesOf(expected)) << each.name;
    }
}

TEST_F(SQLEditorTest, ADropIntoAReadOnlyViewIsRefused)
{
    SQLView well("SELECT 1;");
    showWindow(well, {400, 100});
    QMimeData data;
    data.setText("DROP TABLE t;");
    QTextCursor cursor(well.document());
    cursor.setPosition(3);
    EXPECT_EQ(dropInto(well, data, well.cursorRect(cursor).center()), Qt::IgnoreAction);
    EXPECT_EQ(well.text(), "SELECT 1;");
}

TEST_F(SQLEditorTest, ALongSelectionDroppedElsewhereMovesBySlicesAsOneUndoStepKeepingItsBreaks)
{
    // A long line, which soft breaks part, and CR LFs within a quote and between the lines.
    const QString script = "SELECT 1;\r\nSELECT " + QString("x, ").repeated(30'000) + "y;\r\n"
                           + QString("SELECT 'a\r\nb';\r\n").repeated(3'000) + "SELECT 9;";
    const qsizetype quoted = script.indexOf("SELECT 'a");
    const struct
    {
        const char *name;
        TextSpan selected;
        const char *dropOn;
    } cases[] = {
        {"forwards", {30'011, script.indexOf("SELECT 'a", quoted + 20'000)}, "9;"},
        {"backwards", {60'001, script.size() - 20}, "1;"},
    };
    for (const auto &each : cases) {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        ScriptBuffer &buffer = view.buffer();
        view.select({buffer.position(each.selected.start), buffer.position(each.selected.end)});
        const std::unique_ptr<QMimeData> data(view.dragData());
        QScrollBar &scroll = *view.verticalScrollBar();
        scroll.setValue(QString(each.dropOn) == "9;" ? scroll.maximum() : 0);
        const QPoint point = pointOf(each.dropOn);
        const qsizetype at = buffer.offset(view.cursorForPosition(point).position());
        QSignalSpy slices(&buffer, &ScriptBuffer::replacingStarted);
        EXPECT_EQ(dropInto(view, *data, point), Qt::MoveAction) << each.name;
        EXPECT_EQ(slices.count(), 1) << each.name;
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); })) << each.name;
        const QString after = moved(script, each.selected, at);
        EXPECT_EQ(editor.text(), after) << each.name;
        EXPECT_EQ(selected(), script.sliced(each.selected.start, each.selected.length())) << each.name;
        EXPECT_TRUE(followsTheDocument(view)) << each.name;
        expectOneUndoStep(script, after, each.name);
    }
}

TEST_F(SQLEditorTest, FormatAskedForWhileALongChangeGoesInFollowsItOnce)
{
    const LongChanges changes;
    // What goes in when Format is asked for, and the text that one Undo then gives.
    const std::pair<LongChange, QString> cases[] = {
        {LongChange::undo, changes.typed},
        // The same request as the one at work.
        {LongChange::putBack, changes.typed},
    };
    for (const auto &[change, undone] : cases) {
        changes.start(editor, change);
        editor.format();
        ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !editor.isFormatting(); }));
        EXPECT_EQ(editor.text(), changes.formatted) << int(change);
        press("⌘Z");
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), undone) << int(change);
    }
}

TEST_F(SQLEditorTest, ReplaceAllOnALongScriptTakesNoKeysWhileItGoesIn)
{
    const QString script = QString("SELECT total FROM orders;\r\n").repeated(60'000);
    editor.load(script);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    press("⌥⌘F");
    fill(find(&editor, "findText"), "total");
    fill(find(&editor, "replacementText"), "net");
    click(&editor, "Replace All");
    ASSERT_TRUE(eventually([&] { return view.buffer().isReplacing(); }));
    view.setFocus();
    type("q");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.text(), QString(script).replace("total", "net"));
    EXPECT_TRUE(followsTheDocument(view));
}

TEST_F(SQLEditorTest, WhatIsLeftOfALongPasteWhileItIsTakenBackReadsAsItWas)
{
    const QString pasted = QString("SELECT `name`, 'x;y';\n").repeated(100'000);
    load("SELECT 1;\n|");
    QApplication::clipboard()->setText(pasted);
    press("⌘V");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    QTest::keySequence(&view, QKeySequence::Undo);
    ASSERT_TRUE(view.buffer().isReplacing());
    // Cut inside a quoted name, the rest would read as one statement to the end.
    EXPECT_EQ(editor.currentSQL(), "SELECT `name`, 'x;y'");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_EQ(editor.text(), "SELECT 1;\n");
}

TEST_F(SQLEditorTest, AScriptThatAnotherStillHoldsBecomesItsOwnBetweenEventsSoNoKeyCopiesIt)
{
    const QString script = QString("SELECT 'kept';\n").repeated(200'000);
    editor.load(script);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    const GapText &held = view.buffer().content();
    ASSERT_TRUE(eventually([&] { return held.isDetached(); }));
    EXPECT_EQ(held.mid(0, held.size()), script);
    type("x");
    EXPECT_EQ(editor.text(), "x" + script);
    EXPECT_EQ(script, QString("SELECT 'kept';\n").repeated(200'000));
}

TEST_F(SQLEditorTest, ALoadThatReplacesOneUnderWayLeavesOnlyItsOwnText)
{
    const QString first = QString("SELECT 'first';\n").repeated(20'000);
    const QString second = QString("SELECT 'second';\r\n").repeated(20'000);
    // What replaces the load, and where the caret then is: a short script's end, or a long one's start.
    for (const auto &[replacement, caret] :
         {std::pair(QString("SELECT 3"), qsizetype(8)), std::pair(second, qsizetype(0)), std::pair(first, qsizetype(0)),
          std::pair(QString(), qsizetype(0))}) {
        editor.load(first);
        ASSERT_TRUE(editor.isLoading());
        ASSERT_TRUE(eventually([&] { return view.document()->characterCount() > 100'000; }));
        editor.load(replacement);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        EXPECT_EQ(editor.text(), replacement);
        EXPECT_TRUE(followsTheDocument(view));
        EXPECT_FALSE(view.buffer().canUndo());
        EXPECT_EQ(editor.caret(), caret);

        // It takes keys again, and undo goes back to the text it loaded, not to the one it replaced.
        type("z");
        EXPECT_EQ(editor.text(), QString(replacement).insert(caret, u'z'));
        press("⌘Z");
        EXPECT_EQ(editor.text(), replacement);
        EXPECT_FALSE(view.buffer().canUndo());
    }
}

TEST_F(SQLEditorTest, AScriptThatIsInBeforeFormatIsDoneTakesNoKeysUntilItIs)
{
    const QString script = QString("select a,b from t where x=1;\n").repeated(40'000);
    editor.load(script);
    editor.format();
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    ASSERT_TRUE(editor.isFormatting());
    type("z");
    ASSERT_TRUE(eventually([&] { return !editor.isFormatting(); }));
    EXPECT_EQ(editor.text(), SQLFormatter::format(script));
}

/// What the view shows: each row on screen as its top, its line's number on its first row, and its text; and the
/// caret. Tops are from the first row's, since a scroll can leave a fraction of a pixel.
struct Shown
{
    QStringList rows;
    QRect caret;
};

Shown shown(const SQLTextView &view)
{
    settle();
    Shown shown{{}, view.cursorRect()};
    std::optional<int> first;
    for (QTextBlock line = view.cursorForPosition({0, 0}).block(); line.isValid(); line = line.next()) {
        view.document()->documentLayout()->blockBoundingRect(line);
        for (int i = 0; i < line.layout()->lineCount(); ++i) {
            const QTextLine row = line.layout()->lineAt(i);
            QTextCursor start(line);
            start.setPosition(line.position() + row.textStart());
            const int top = view.cursorRect(start).top();
            if (top >= view.viewport()->height())
                return shown;
            if (top < 0)
                continue;
            if (!first) {
                first = top;
                shown.caret.translate(0, -top);
            }
            shown.rows << QString("%1 %2 %3")
                              .arg(top - *first)
                              .arg(i == 0 ? line.blockNumber() + 1 : 0)
                              .arg(line.text().mid(row.textStart(), row.textLength()));
        }
    }
    return shown;
}

TEST_F(SQLEditorTest, ANewWidthOrSizeOfTypeShowsWhatAnEditorOpenedWithItShows)
{
    // Lines of every length, so that each width wraps them differently.
    QString script;
    for (int i = 1; i <= 400; ++i)
        script += QString("SELECT %1").arg(i) + QString(", column_%1").arg(i).repeated(i % 17) + ";\n";
    editor.load(script);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    // The last lines and those on screen have been laid out at the first width. The top row is the third of its line.
    press("⌘End");
    const qsizetype caret = script.indexOf("SELECT 261,") + 60;
    view.select({caret, caret + 30});
    const QTextBlock wrapped = view.document()->findBlockByNumber(253);
    view.document()->documentLayout()->blockBoundingRect(wrapped);
    view.verticalScrollBar()->setValue(wrapped.firstLineNumber() + 2);

    const QPoint topRow(0, view.fontMetrics().height() / 2);
    // The last change, 0, is of the size of type alone, which lays every line out anew as well.
    for (const int width : {430, 1100, 600, 0}) {
        const int top = view.cursorForPosition(topRow).position();
        QFont larger = view.font();
        larger.setPixelSize(larger.pixelSize() + 4);
        if (width > 0)
            editor.resize(width, 420);
        else
            view.setFont(larger);
        settle();
        // For a new width the row at the top holds what was at the top.
        const QTextCursor topLeft = view.cursorForPosition(topRow);
        const QTextLine row = topLeft.block().layout()->lineForTextPosition(topLeft.positionInBlock());
        if (width > 0) {
            EXPECT_LE(topLeft.block().position() + row.textStart(), top) << width;
            EXPECT_GT(topLeft.block().position() + row.textStart() + row.textLength(), top) << width;
        }

        SQLEditor fresh;
        showWindow(fresh, editor.size());
        fresh.load(script);
        ASSERT_TRUE(eventually([&] { return !fresh.isLoading(); }));
        SQLTextView &freshView = fresh.textView();
        freshView.setFont(view.font());
        freshView.select(view.selection());
        QTextBlock line = freshView.document()->begin();
        for (; line.blockNumber() < topLeft.blockNumber(); line = line.next())
            freshView.document()->documentLayout()->blockBoundingRect(line);
        freshView.document()->documentLayout()->blockBoundingRect(line);
        freshView.verticalScrollBar()->setValue(line.firstLineNumber() + row.lineNumber());
        const Shown changed = shown(view), expected = shown(freshView);
        EXPECT_EQ(changed.rows, expected.rows) << width;
        EXPECT_EQ(changed.caret, expected.caret) << width;
        EXPECT_GT(changed.rows.size(), 15) << width;
        if (width == 600)
            snapshot(&editor, "editor-rewrapped");

        // The caret moves by rows of the new width, also through lines laid out at the old one and not shown since.
        const auto upFromCaret = [caret](const SQLTextView &each) {
            QTextCursor cursor(each.document());
            cursor.setPosition(int(caret));
            cursor.movePosition(QTextCursor::Up, QTextCursor::MoveAnchor, 40);
            return cursor.position();
        };
        EXPECT_EQ(upFromCaret(view), upFromCaret(freshView)) << width;

        // Scrolled to its end, it shows the last rows.
        const int scrolled = view.verticalScrollBar()->value();
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
        freshView.verticalScrollBar()->setValue(freshView.verticalScrollBar()->maximum());
        EXPECT_EQ(shown(view).rows, shown(freshView).rows) << width;
        view.verticalScrollBar()->setValue(scrolled);
        editor.activateWindow();
    }
}

TEST_F(SQLEditorTest, FindsAndCountsInALongScriptASliceAtATime)
{
    // Matches on every side of where a search breaks off, including across such a place.
    QString script = QString("-- filler tab\n").repeated(100'000);
    for (const qsizetype at :
         {qsizetype(10), qsizetype(249'998), qsizetype(250'010), qsizetype(500'001), script.size() - 4})
        script.replace(at, 3, "abc");
    editor.load(script);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    editor.setCaret(300'000);
    press("⌘F");
    type("ab");
    type("c");
    ASSERT_TRUE(eventually([&] { return !editor.isSearching(); }));
    EXPECT_TRUE(shows(&editor, "4 of 5"));
    EXPECT_EQ(view.selection(), (TextSpan{500'001, 500'004}));

    press("⇧↩");
    ASSERT_TRUE(eventually([&] { return !editor.isSearching(); }));
    EXPECT_EQ(view.selection(), (TextSpan{250'010, 250'013}));
    press("⇧↩");
    press("⇧↩");
    press("⇧↩");
    ASSERT_TRUE(eventually([&] { return !editor.isSearching(); }));
    EXPECT_EQ(view.selection(), (TextSpan{script.size() - 4, script.size() - 1}));
    EXPECT_TRUE(shows(&editor, "5 of 5"));
}

} // namespace

} // namespace tovra::test

namespace tovra::test {
namespace {

TEST(SQLView, FitsItsWrappedTextAtEveryWidthItIsGiven)
{
    Surface window;
    auto *view = (new SQLView("SELECT " + QString("customer_name, ").repeated(12) + "id FROM customers"))->fitLines(4);
    Column{view, stretch}.attachTo(&window);
    const auto rowsShown = [view] {
        settle();
        return (view->viewport()->height() + 2) / qCeil(QFontMetricsF(view->font()).lineSpacing());
    };
    // Whatever the order of widths, each shows the whole text in as many rows as it takes, or scrolls at four.
    showWindow(window, {2000, 300});
    EXPECT_EQ(rowsShown(), 1);
    std::map<int, int> rowsAt;
    for (const int width : {200, 900, 520, 2000, 700, 200}) {
        window.resize(width, 300);
        const int rows = rowsShown();
        EXPECT_TRUE(view->verticalScrollBar()->maximum() == 0 || rows == 4) << width;
        EXPECT_EQ(rowsAt.try_emplace(width, rows).first->second, rows) << width;
    }
    EXPECT_EQ(rowsAt[200], 4);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(rowsAt[520], rowsAt[900]);
}

} // namespace
} // namespace tovra::test
