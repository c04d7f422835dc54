#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "TovraCore/SQL/Formatter.h"
#include "tests/support/widgets/Driver.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace tovra::test {

namespace {

/// A dump's INSERT of that many rows, on one line of about 70 characters a row.
QString insertLine(int rows)
{
    const QString row = "(1024,'Ada Lovelace','ada@example.com',19.50,'2024-01-02 10:11:12'),";
    return "INSERT INTO `customers` VALUES " + row.repeated(rows).chopped(1) + ";";
}

class LongLineTest : public testing::Test
{
protected:
    LongLineTest()
    {
        showWindow(editor, {760, 420});
        editor.setFocus();
        QObject::connect(&editor, &SQLEditor::runRequested, [this](const QString &sql, bool) { runs << sql; });
    }

    void load(const QString &script)
    {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    }

    void settle()
    {
        ASSERT_TRUE(eventually([&] {
            return !editor.isLoading() && !editor.isFormatting() && !editor.isSearching()
                   && !view.buffer().isReplacing();
        }));
    }

    /// Whether the document holds the text in short blocks, each mirrored by the content, each ending in a break
    /// or in a soft break that the content holds as a space.
    bool holdsInPieces() const
    {
        const ScriptBuffer &buffer = view.buffer();
        const QString content = buffer.content().mid(0, buffer.contentLength());
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            const qsizetype end = block.position() + block.length() - 1;
            if (block.length() > 9 * 1024 || end > content.size()
                || content.sliced(block.position(), block.length() - 1) != block.text())
                return false;
            const bool endsWell = !block.next().isValid()   ? end == content.size()
                                  : buffer.isSoftBreak(end) ? content[end] == u' '
                                                            : QStringLiteral("\n\r\u2029").contains(content[end]);
            if (!endsWell)
                return false;
        }
        return true;
    }

    /// The document's position of the start of its `n`th block.
    int blockStart(int n) const { return view.document()->findBlockByNumber(n).position(); }

    SQLEditor editor;
    SQLTextView &view = editor.textView();
    QStringList runs;
};

} // namespace

TEST_F(LongLineTest, ALongLineStaysExactThroughEveryWayInAndOut)
{
    // Short enough to go in at once, long enough to go in by slices, beside other lines, with CR LFs.
    const QString shortOne = insertLine(300), longOne = insertLine(1'500);
    for (const QString &script : {shortOne, longOne + "\n", "SELECT 1;\r\n" + longOne + "\r\n" + shortOne + "\r\n"}) {
        load(script);
        EXPECT_TRUE(editor.text() == script);
        EXPECT_GT(view.document()->blockCount(), script.count(u'\n') + 2);
        EXPECT_EQ(view.buffer().lineCount(), script.count(u'\n') + 1);
        EXPECT_TRUE(holdsInPieces());

        const qsizetype middle = script.indexOf("Ada", script.size() / 2);
        editor.setCaret(middle);
        type("Lady");
        QString typed = QString(script).insert(middle, "Lady");
        EXPECT_TRUE(editor.text() == typed);
        press("⌘Z");
        EXPECT_TRUE(editor.text() == script);
        press("⇧⌘Z");
        EXPECT_TRUE(editor.text() == typed);
        EXPECT_TRUE(holdsInPieces());

        press("⌘A");
        press("⌘C");
        EXPECT_TRUE(QApplication::clipboard()->text() == typed);
        // Pasted over itself, it is split again.
        press("⌘V");
        settle();
        EXPECT_TRUE(editor.text() == typed);
        EXPECT_TRUE(holdsInPieces());

        // The statement at the caret runs as the text has it.
        const qsizetype lady = typed.indexOf("Lady");
        const qsizetype start = typed.lastIndexOf(u'\n', lady) + 1;
        editor.setCaret(lady + 2);
        runs.clear();
        press("⌘↩");
        // A worker finds it when reading up to the caret takes longer than a key may.
        ASSERT_TRUE(eventually([&] { return !runs.isEmpty(); }));
        EXPECT_TRUE(runs == QStringList{typed.sliced(start, typed.indexOf(u';', lady) - start)});

        press("⌥⌘F");
        fill(find(&editor, "findText"), "Ada");
        fill(find(&editor, "replacementText"), "Grace");
        click(&editor, "Replace All");
        settle();
        const QString replaced = QString(typed).replace("Ada", "Grace", Qt::CaseInsensitive);
        EXPECT_TRUE(editor.text() == replaced);
        EXPECT_TRUE(holdsInPieces());
        press("Escape");

        editor.format();
        settle();
        EXPECT_TRUE(editor.text() == SQLFormatter::format(replaced));
        EXPECT_TRUE(holdsInPieces());
        press("⌘Z");
        settle();
        EXPECT_TRUE(editor.text() == replaced);
        EXPECT_TRUE(holdsInPieces());

        editor.setText(script);
        settle();
        EXPECT_TRUE(editor.text() == script);
        EXPECT_TRUE(holdsInPieces());
    }
}

TEST_F(LongLineTest, ALongLineOpensWithTheCaretAtItsEndAndAScriptAtItsTop)
{
    // Longer than the part of a text whose lines are counted as it starts to go in, with a break only past that part.
    const QString line = insertLine(20'000);
    const struct
    {
        QString script;
        qsizetype caret;
    } cases[] = {{line, line.size()}, {line + "\n", 0}, {line + "\nSELECT 1;", 0}, {"SELECT 1;\n" + line, 0}};
    for (const auto &[script, caret] : cases) {
        load(script);
        EXPECT_EQ(editor.caret(), caret) << script.right(12).toStdString();
    }
}

TEST_F(LongLineTest, ALineWithoutSpacesOrCommasPartsBetweenCharactersOnly)
{
    // Accents and emoji, in a string and as a name: no place where a row would wrap, no two letters side by side.
    const QString word = QString("e\u0301\U0001F600").repeated(6'000);
    const QString script = "SELECT '" + word + "' AS " + word + ";\nSELECT 2;";
    load(script);
    EXPECT_TRUE(editor.text() == script);
    EXPECT_TRUE(holdsInPieces());
    EXPECT_GT(view.document()->blockCount(), 20);
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        const QString piece = block.text();
        EXPECT_FALSE(!piece.isEmpty() && (piece[0].isMark() || piece[0].isLowSurrogate())) << piece.left(4);
    }

    // Both statements are where the text has them.
    editor.setCaret(script.size() - 2);
    runs.clear();
    press("⌘↩");
    EXPECT_EQ(runs, QStringList{"SELECT 2"});
    editor.setCaret(word.size());
    type("x");
    EXPECT_TRUE(editor.text() == QString(script).insert(word.size(), "x"));
}

TEST_F(LongLineTest, UndoTakesBackEachStepWhereverTheTextPutBackIsSplitAgain)
{
    // A piece that an edit shortened, and a step beyond it, before a deletion across pieces: the text that Undo
    // puts back is split by the rule, not where it was, and the steps beyond it still take back what they did.
    const QString script = insertLine(300);
    load(script);
    view.select({blockStart(1) + 20, blockStart(2) - 20});
    press("⌫");
    QStringList states{script, editor.text()};
    view.select({int(view.buffer().content().size()), int(view.buffer().content().size())});
    type("7");
    states << editor.text();
    view.select({blockStart(0) + 500, blockStart(3) + 100});
    press("⌫");
    states << editor.text();
    for (states.removeLast(); !states.isEmpty(); states.removeLast()) {
        press("⌘Z");
        ASSERT_TRUE(editor.text() == states.last()) << states.size();
        EXPECT_TRUE(holdsInPieces());
    }
}

TEST_F(LongLineTest, KeysAtAPieceEdgeEditAndMoveByCharactersOfTheText)
{
    const QString script = insertLine(300);
    load(script);
    // The second piece starts there, and the soft break before it stands for nothing in the text.
    const int start = blockStart(1), end = start - 1;
    const qsizetype offset = view.buffer().offset(start);
    ASSERT_TRUE(view.buffer().isSoftBreak(end));
    ASSERT_EQ(view.buffer().offset(end), offset);
    struct Case
    {
        const char *keys;
        int at;
        QString text;
        qsizetype caret;
        QString selected;
    };
    const Case cases[] = {
        {"⌫", start, QString(script).remove(offset - 1, 1), offset - 1, {}},
        {"Del", end, QString(script).remove(offset, 1), offset, {}},
        {"Left", start, script, offset - 1, {}},
        {"Right", end, script, offset + 1, {}},
        {"⇧Left", start, script, offset - 1, script.mid(offset - 1, 1)},
        {"⇧Right", end, script, offset, script.mid(offset, 1)},
        {"↩", start, QString(script).insert(offset, u'\n'), offset + 1, {}},
        {"↩", end, QString(script).insert(offset, u'\n'), offset + 1, {}},
    };
    for (const Case &each : cases) {
        load(script);
        view.select({each.at, each.at});
        press(each.keys);
        EXPECT_TRUE(editor.text() == each.text) << each.keys;
        EXPECT_EQ(editor.caret(), each.caret) << each.keys;
        EXPECT_EQ(view.buffer().text(view.selection()), each.selected) << each.keys;
        EXPECT_TRUE(holdsInPieces()) << each.keys;
    }

    // A selection across pieces takes the soft breaks inside it along.
    load(script);
    const int blocks = view.document()->blockCount();
    const qsizetype from = view.buffer().offset(blockStart(0) + 100), to = view.buffer().offset(blockStart(2) + 100);
    view.select({blockStart(0) + 100, blockStart(2) + 100});
    press("⌫");
    EXPECT_TRUE(editor.text() == QString(script).remove(from, to - from));
    EXPECT_EQ(view.document()->blockCount(), blocks - 2);
    EXPECT_TRUE(holdsInPieces());
    press("⌘Z");
    EXPECT_TRUE(editor.text() == script);
}

TEST_F(LongLineTest, APasteOverALongSelectionCountsTheLinesOfTheTextItLeavesWhileItGoesIn)
{
    // Lines that end each way, and long ones that soft breaks part, inside the selection and on both sides of it.
    const QString line = insertLine(300);
    const QString script = ("SELECT 1;\r\n" + line + "\n" + line + "\rSELECT 2;\n").repeated(20);
    const QString pasted = QString("SELECT 3;\n").repeated(50'000);
    load(script);
    const qsizetype from = script.indexOf("Ada", script.size() / 4), to = script.indexOf("Ada", script.size() * 3 / 4);
    view.select({view.buffer().position(from), view.buffer().position(to)});
    QApplication::clipboard()->setText(pasted);
    press("⌘V");
    const QString expected = script.first(from) + pasted + script.sliced(to);
    const qsizetype lines = expected.count(u'\n') + expected.count(u'\r') - expected.count(u"\r\n") + 1;
    ASSERT_TRUE(view.buffer().isReplacing());
    EXPECT_EQ(view.buffer().lineCount(), lines);
    settle();
    EXPECT_TRUE(editor.text() == expected);
    EXPECT_EQ(view.buffer().lineCount(), lines);
}

TEST_F(LongLineTest, LineKeysAndTheGutterTakeALongLineAsOneLine)
{
    const QString line = "  " + insertLine(300);
    const QString script = "SELECT 1;\n" + line + "\nSELECT 2;";
    load(script);
    const ScriptBuffer &buffer = view.buffer();
    const int later = blockStart(3) + 10;
    ASSERT_TRUE(buffer.isSoftBreak(blockStart(3) - 1));
    EXPECT_EQ(buffer.lineCount(), 3);
    EXPECT_EQ(buffer.lineNumber(later), 2);
    EXPECT_EQ(buffer.lineNumber(buffer.content().size()), 3);
    // The rows where a piece ends look as a word wrap does, and carry no number.
    editor.setCaret(buffer.offset(later));
    snapshot(&editor, "editor-long-line");
    editor.setCaret(script.size());
    snapshot(&editor, "editor-long-line-end");

    // Each edits the line once, at its start, with the caret or the selection in its later pieces.
    const std::pair<const char *, QString> edits[] = {
        {"⌘/", "SELECT 1;\n  -- " + line.mid(2) + "\nSELECT 2;"},
        {"Tab", "SELECT 1;\n  " + line + "\nSELECT 2;"},
        {"⇧Tab", "SELECT 1;\n" + line.mid(2) + "\nSELECT 2;"},
    };
    for (const auto &[keys, expected] : edits) {
        load(script);
        view.select({later, blockStart(4) + 10});
        press(keys);
        EXPECT_TRUE(editor.text() == expected) << keys;
        EXPECT_TRUE(holdsInPieces()) << keys;
        press("⌘Z");
        EXPECT_TRUE(editor.text() == script) << keys;
    }
    // A new line takes the indent of the line, not of the piece.
    view.select({later, later});
    press("↩");
    const qsizetype caret = buffer.offset(later);
    EXPECT_TRUE(editor.text() == QString(script).insert(caret, "\n  "));

    // A click in the gutter beside a later piece selects all of its line, with its break.
    load(script);
    editor.setCaret(buffer.offset(later));
    const QPoint row(2, view.viewport()->mapTo(&view, view.cursorRect().center()).y());
    QTest::mouseClick(view.childAt(row), Qt::LeftButton, {}, row);
    EXPECT_TRUE(view.buffer().text(view.selection()) == line + "\n");

    // Nor does it reach into a line of pieces before it.
    load(line + "\n" + line);
    editor.setCaret(line.size() + 1 + line.size() / 2);
    const QPoint second(2, view.viewport()->mapTo(&view, view.cursorRect().center()).y());
    QTest::mouseClick(view.childAt(second), Qt::LeftButton, {}, second);
    EXPECT_TRUE(view.buffer().text(view.selection()) == line);

    // A first line of pieces tells the kind of break that a new line takes, all of it read.
    const QString pairs = line + "\r\nSELECT 2;";
    load(pairs);
    editor.setCaret(pairs.indexOf("\r\n"));
    press("↩");
    EXPECT_TRUE(editor.text() == QString(pairs).insert(pairs.indexOf("\r\n"), "\r\n  "));
}

TEST_F(LongLineTest, FindMatchesAcrossASoftBreakButNeverTheSpaceItStandsAs)
{
    const QString script = insertLine(300);
    load(script);
    const int start = blockStart(1);
    const qsizetype offset = view.buffer().offset(start);
    const QString across = script.mid(offset - 4, 8);
    const QString spaced = view.buffer().content().mid(start - 4, 8);
    ASSERT_FALSE(script.contains(spaced));

    editor.setCaret(offset - 6);
    press("⌘F");
    fill(find(&editor, "findText"), spaced);
    settle();
    EXPECT_EQ(find<Label>(&editor, "matchCount")->text(), "No matches");
    // Typed a key at a time, the search goes on from where the last one left the selection.
    editor.setCaret(offset - 6);
    fill(find(&editor, "findText"), across);
    settle();
    EXPECT_EQ(view.buffer().text(view.selection()), across);
    EXPECT_LT(view.selection().start, start - 1);
    const QString count =
        QString::number(script.left(offset - 4).count(across) + 1) + " of " + QString::number(script.count(across));
    EXPECT_EQ(find<Label>(&editor, "matchCount")->text(), count);

    press("⌥⌘F");
    fill(find(&editor, "replacementText"), "[here]");
    click(&editor, "Replace");
    settle();
    EXPECT_TRUE(editor.text() == QString(script).replace(offset - 4, 8, "[here]"));
    EXPECT_TRUE(holdsInPieces());
}

TEST_F(LongLineTest, FormatKeepsTheCaretWithItsWordFarIntoALongLine)
{
    const QString script = insertLine(250);
    load(script);
    qsizetype word = 0;
    for (int count = 0; count < 200; ++count)
        word = script.indexOf("Ada", word + 1);
    editor.setCaret(word);
    // Soft breaks come before it.
    ASSERT_GT(view.selection().start, editor.caret());
    editor.format();
    settle();
    ASSERT_TRUE(editor.text() == SQLFormatter::format(script));
    EXPECT_EQ(editor.text().mid(editor.caret(), 3), "Ada");
    EXPECT_EQ(editor.text().left(editor.caret()).count("Ada"), 199);
}

TEST_F(LongLineTest, ACaretPutBelowAFormattedLongLineWhileItGoesInEndsWithItsWord)
{
    // The long line that goes in first is parted otherwise than the one it replaces, as short lines.
    const QString script = "select 0 as n" + QString(" union all select 1 as n").repeated(8'000)
                           + ";\nselect z from last_table where q=3;\n";
    load(script);
    const QString formatted = SQLFormatter::format(script);
    editor.format();
    ASSERT_TRUE(eventually([&] { return view.buffer().isReplacing(); }));
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const QString word = "last_table";
    QTextCursor cursor(view.document());
    cursor.setPosition(int(view.buffer().content().mid(0, view.buffer().contentLength()).indexOf(word)) + 4);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect(cursor).center());
    ASSERT_EQ(view.selection().start, cursor.position());
    ASSERT_TRUE(view.buffer().isReplacing());
    settle();
    ASSERT_TRUE(editor.text() == formatted);
    EXPECT_EQ(editor.caret(), formatted.indexOf(word) + 4);
}

TEST_F(LongLineTest, AWordThatPiecesPartIsOneWordToDoubleClicksAndWordKeys)
{
    // A dump's hex value is one word, parted between digits only.
    const QString before = "INSERT INTO t VALUES (", hex = "0x" + QString("0123456789ABCDEF").repeated(700);
    const QString script = before + hex + ");\nSELECT 2;";
    load(script);
    const int start = blockStart(2);
    ASSERT_TRUE(view.buffer().isSoftBreak(start - 1));
    const qsizetype hexEnd = before.size() + hex.size();
    // On either side of the break, and inside a piece.
    for (const int at : {start, start - 1, start + 3}) {
        QTextCursor cursor(view.document());
        cursor.setPosition(at);
        const QPoint point = view.cursorRect(cursor).center() + QPoint(at == start - 1 ? -2 : 2, 0);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
        EXPECT_EQ(view.buffer().text(view.selection()).size(), hex.size()) << at;
    }
    // The whole value shows selected, its rows parted as a word wrap parts them.
    snapshot(&editor, "editor-long-word-selected");
    struct Case
    {
        const char *keys;
        qsizetype caret;
        QString selected;
    };
    const qsizetype from = view.buffer().offset(start - 5);
    const Case cases[] = {
        {"⌘Right", hexEnd, {}},
        {"⌘Left", before.size(), {}},
        {"⇧⌘Right", from, script.mid(from, hexEnd - from)},
        {"⇧⌘Left", before.size(), script.mid(before.size(), from - before.size())},
    };
    for (const Case &each : cases) {
        view.select({start - 5, start - 5});
        press(each.keys);
        EXPECT_EQ(editor.caret(), each.caret) << each.keys;
        EXPECT_EQ(view.buffer().text(view.selection()), each.selected) << each.keys;
    }

    // Deleting a word at a piece's edge takes all of it before the caret, or after it.
    const qsizetype edge = view.buffer().offset(start);
    const std::tuple<const char *, int, QString> deletions[] = {
        {"⌘⌫", start, QString(script).remove(before.size(), edge - before.size())},
        {"⌘Del", start - 1, QString(script).remove(edge, hexEnd - edge)},
    };
    for (const auto &[keys, at, expected] : deletions) {
        view.select({at, at});
        press(keys);
        EXPECT_TRUE(editor.text() == expected) << keys;
        EXPECT_TRUE(holdsInPieces()) << keys;
        press("⌘Z");
        EXPECT_TRUE(editor.text() == script) << keys;
    }
}

TEST_F(LongLineTest, AnEditInsideALongWordMovesItsEdgesForDoubleClicksAndWordKeys)
{
    const QString before = "INSERT INTO t VALUES (", hex = "0x" + QString("0123456789ABCDEF").repeated(1'500);
    load(before + hex + ");\nSELECT 2;");
    // The run of word units around the offset, in the text.
    const auto wordAround = [&](qsizetype at) {
        const QString text = editor.text();
        qsizetype start = at, end = at;
        while (start > 0 && SQLScanner::isWordUnit(text[start - 1]))
            --start;
        while (end < text.size() && SQLScanner::isWordUnit(text[end]))
            ++end;
        return TextSpan{start, end};
    };
    const std::pair<const char *, std::function<void()>> edits[] = {
        {"none", [] {}},
        {"a comma parts the value",
         [&] {
             editor.setCaret(before.size() + 10'000);
             type(",");
         }},
        {"and is taken back", [&] { press("⌘Z"); }},
        {"a long span of it becomes one digit",
         [&] {
             view.select(
                 {view.buffer().position(before.size() + 5'000), view.buffer().position(before.size() + 15'000)});
             type("7");
         }},
    };
    for (const auto &[step, edit] : edits) {
        edit();
        ASSERT_TRUE(holdsInPieces()) << step;
        // From the edge of each piece of the value.
        for (int piece = 1; piece + 2 < view.document()->blockCount(); ++piece) {
            const int start = blockStart(piece);
            const TextSpan word = wordAround(view.buffer().offset(start));
            view.select({start, start});
            QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, view.cursorRect().center() + QPoint(2, 0));
            const TextSpan selected = view.selection();
            EXPECT_EQ(TextSpan(view.buffer().offset(selected.start), view.buffer().offset(selected.end)), word)
                << step << " at piece " << piece;
            view.select({start, start});
            press("⌘Left");
            EXPECT_EQ(editor.caret(), word.start) << step << " at piece " << piece;
        }
    }
}

TEST_F(LongLineTest, APieceOfALongWordEndsItsRowsAsAWrapWould)
{
    // A dump's hex value parts between digits, where a row of a wrap goes on to the end of the screen.
    load("SELECT\n0x" + QString("0123456789ABCDEF").repeated(700) + ";");
    for (const int width : {320, 470, 610, 760, 1000}) {
        showWindow(editor, {width, 420});
        for (QTextBlock piece = view.document()->begin(); piece.isValid(); piece = piece.next()) {
            if (!view.buffer().isSoftBreak(piece.position() + piece.length() - 1))
                continue;
            view.document()->documentLayout()->blockBoundingRect(piece);
            const QTextLayout &rows = *piece.layout();
            std::vector<int> lengths;
            for (int row = 0; row < rows.lineCount(); ++row)
                lengths.push_back(rows.lineAt(row).textLength());
            EXPECT_LE(std::ranges::max(lengths) - std::ranges::min(lengths), 1) << width << " " << piece.blockNumber();
        }
    }
    snapshot(&editor, "editor-long-word");
}

TEST_F(LongLineTest, AnEditBesideASoftBreakLeavesTheStatementsOfTheText)
{
    // The break falls after the space before the star; each edit puts a slash beside it, so that the text opens a
    // comment there, which a space would part.
    const QString words = "SELECT " + QString("x").repeated(1'100);
    const std::pair<QString, const char *> cases[] = {{words + " * 2; SELECT 3;", "/"},
                                                      {words + "/ * 2; SELECT 3;", "⌫"}};
    for (const auto &[script, keys] : cases) {
        load(script);
        const int start = blockStart(1);
        ASSERT_TRUE(view.buffer().isSoftBreak(start - 1) && view.document()->lastBlock().text().startsWith(u'*'));
        const bool types = keys == QString("/");
        view.select({types ? start - 1 : start, types ? start - 1 : start});
        types ? type(keys) : press(keys);
        const QString text = editor.text();
        ASSERT_TRUE(text.contains("/* 2")) << keys;
        EXPECT_TRUE(view.buffer().content().mid(0, view.buffer().contentLength()).contains("/* 2")) << keys;
        EXPECT_TRUE(holdsInPieces()) << keys;
        editor.setCaret(text.size() - 2);
        runs.clear();
        press("⌘↩");
        EXPECT_TRUE(runs == QStringList{text}) << keys;
        // Joining the pieces is no step of its own.
        press("⌘Z");
        EXPECT_TRUE(editor.text() == script) << keys;
    }
}

TEST_F(LongLineTest, WordsTypedWhereABreakMayNotStandAreOneUndoStepAsWithoutIt)
{
    // The first key of each leaves the break between a digit and a character that it may not stand beside, which
    // joins the pieces there; the keys after it type on in the same step.
    const QString script = "SELECT 0x" + QString("0123456789ABCDEF").repeated(200) + ";";
    const std::pair<int, QString> cases[] = {{-1, "-ab"}, {0, "(ab"}};
    for (const auto &[side, typed] : cases) {
        load(script);
        const int start = blockStart(1);
        ASSERT_TRUE(view.buffer().isSoftBreak(start - 1));
        const qsizetype at = view.buffer().offset(start);
        view.select({start + side, start + side});
        type(typed);
        const QString expected = QString(script).insert(at, typed);
        ASSERT_TRUE(editor.text() == expected) << typed;
        EXPECT_FALSE(view.buffer().isSoftBreak(view.buffer().position(at) - 1)) << typed;
        EXPECT_TRUE(holdsInPieces()) << typed;
        press("⌘Z");
        EXPECT_TRUE(editor.text() == script) << typed;
        press("⇧⌘Z");
        EXPECT_TRUE(editor.text() == expected) << typed;
    }
}

TEST_F(LongLineTest, AQuoteOfLettersOnlyThatPiecesPartStaysAQuoteForTheScanner)
{
    // The pieces of a long string part between its letters, as those of a long word do; reading on, the scanner
    // must still take what follows the string as code.
    const QString letters = QString("abcdefghij").repeated(5'000);
    for (const QString &quote : {QString("'"), QString("`"), QString("\"")}) {
        const QString script = "SELECT " + quote + letters + quote + ", 1 FROM t;\nSELECT 2;";
        load(script);
        ASSERT_TRUE(holdsInPieces()) << quote;
        ScriptBuffer &buffer = view.buffer();
        const qsizetype from = buffer.content().mid(0, buffer.contentLength()).indexOf("FROM");
        SQLScanner scanner = buffer.scannerNear(from);
        std::optional<SQLScanner::Token> token;
        do
            token = scanner.next();
        while (token && token->location < from);
        ASSERT_TRUE(token) << quote;
        EXPECT_EQ(token->location, from) << quote;
        EXPECT_EQ(token->kind, SQLScanner::Kind::word) << quote;
        EXPECT_EQ(token->text.toString(), "FROM") << quote;
    }
}

} // namespace tovra::test
