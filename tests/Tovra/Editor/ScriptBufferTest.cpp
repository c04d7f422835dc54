#include "Tovra/Editor/ScriptBuffer.h"

#include "Tovra/Editor/Highlighting.h"
#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "tests/support/widgets/Driver.h"

#include <QTextBlock>

namespace tovra::test {

namespace {

/// Lines that end in CR LF and in LF, and a long line that goes in as pieces: long enough to be held with a gap.
QString mixedScript()
{
    // Each line, and how many times it comes.
    const std::pair<QString, int> lines[] = {
        {"select 'a\r\nb', c from t where x = 1;\r\n", 8'000},
        {"SELECT id, name FROM customers WHERE id = 7;\n", 8'000},
        {"INSERT INTO t VALUES " + QString("(1024,'Ada Lovelace','ada@example.com',19.50),").repeated(20'000)
             + "(0);\n",
         1},
        {"select 'a\r\nb', c from t where x = 1;\r\n", 8'000},
        {"SELECT id, name FROM customers WHERE id = 7;\n", 8'000},
    };
    QString script;
    for (const auto &[line, count] : lines)
        script += line.repeated(count);
    return script;
}

/// The tokens of a plain string from its start, as the buffer's scanner gives them, that start in the span.
std::vector<std::tuple<qsizetype, qsizetype, SQLToken::Kind>> tokensIn(QStringView content, TextSpan span)
{
    SQLScanner scanner(content);
    scanner.setLongestToken(1024);
    std::vector<std::tuple<qsizetype, qsizetype, SQLToken::Kind>> tokens;
    for (auto token = scanner.next(); token && token->location < span.end; token = scanner.next()) {
        if (token->location >= span.start)
            tokens.emplace_back(token->location, token->end(), token->kind);
    }
    return tokens;
}

class ScriptBufferTest : public testing::Test
{
protected:
    ScriptBufferTest()
    {
        showWindow(editor, {760, 420});
        editor.setFocus();
    }

    void load(const QString &script)
    {
        expected = script;
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    }

    /// Puts the text in place of the span of the document, as a key or a paste does, and in place of the same
    /// span of the plain text.
    void edit(TextSpan span, const QString &text)
    {
        ScriptBuffer &buffer = view.buffer();
        const qsizetype from = buffer.offset(span.start), to = buffer.offset(span.end);
        expected.replace(from, to - from, text);
        QTextCursor cursor(view.document());
        cursor.setPosition(int(span.start));
        cursor.setPosition(int(span.end), QTextCursor::KeepAnchor);
        buffer.insert(cursor, text);
        ASSERT_TRUE(eventually([&] { return !buffer.isReplacing(); }));
        // Pieces that the edit leaves where they may not stand are joined between events.
        QCoreApplication::processEvents();
    }

    /// Reads the text, its tokens and its statements on both sides of the edge of a chunk and across it, and checks
    /// each against what a plain string doing the same edits holds.
    void expectReadsAsAPlainText(const char *step, qsizetype near = -1)
    {
        ScriptBuffer &buffer = view.buffer();
        ASSERT_EQ(editor.text(), expected) << step;
        QString document = view.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            if (block.position() > 0 && buffer.isSoftBreak(block.position() - 1))
                document[block.position() - 1] = u' ';
        }
        const QString content = buffer.content().mid(0, buffer.contentLength());
        ASSERT_EQ(content, document) << step;
        const qsizetype length = content.size();
        near = near < 0 ? length / 2 : std::clamp(near, qsizetype(0), length);
        const qsizetype gap = buffer.content().chunkEnd(near);
        for (qsizetype at : {gap - 700, gap - 1, gap, gap + 300, buffer.content().viewEnd(near) + 10, length - 3}) {
            at = std::clamp(at, qsizetype(0), length - 1);
            const auto statement = buffer.statementAt(at);
            EXPECT_EQ(statement, SQL::StatementFinder().at(at, content)) << step << " at " << at;
            const TextSpan span{at, std::min(length, at + 3000)};
            std::vector<std::tuple<qsizetype, qsizetype, SQLToken::Kind>> read;
            SQLScanner scanner = buffer.scannerNear(at);
            for (auto token = scanner.next(); token && token->location < span.end; token = scanner.next()) {
                if (token->location >= span.start)
                    read.emplace_back(token->location, token->end(), token->kind);
            }
            EXPECT_EQ(read, tokensIn(content, span)) << step << " at " << at;
        }
        // The colours of a span longer than a scanner reads at once are those of its parts.
        const TextSpan wide{std::max(qsizetype(0), gap - 100'000), std::min(length, gap + 700'000)};
        std::vector<TextSpan> whole, parts;
        for (const Highlighting::Run &run : Highlighting::runs(buffer, wide))
            whole.push_back(run.span);
        for (qsizetype from = wide.start; from < wide.end; from += 50'000) {
            for (const Highlighting::Run &run : Highlighting::runs(buffer, {from, std::min(wide.end, from + 50'000)}))
                if (parts.empty() || parts.back() != run.span)
                    parts.push_back(run.span);
        }
        EXPECT_EQ(whole, parts) << step;
    }

    SQLEditor editor;
    SQLTextView &view = editor.textView();
    QString expected;
};

TEST_F(ScriptBufferTest, EditsAtBeforeAfterAndAcrossTheEdgesOfChunksReadAsAPlainText)
{
    load(mixedScript().repeated(2));
    const auto length = [&] { return view.buffer().contentLength(); };
    const auto insertLine = [&] { return qsizetype(view.buffer().content().mid(0, length()).indexOf("INSERT")); };
    // The edge of the chunk that the first long line lies in, and where the last edit ended.
    const auto gap = [&] { return view.buffer().content().chunkEnd(insertLine()); };
    qsizetype last = 0;
    const auto after = [&] { return last; };
    const std::tuple<const char *, std::function<TextSpan()>, QString> edits[] = {
        {"a key in the long line",
         [&] {
             return TextSpan{insertLine() + 400'000, insertLine() + 400'000};
         },
         "7"},
        {"keys that follow",
         [&] {
             return TextSpan{after(), after()};
         },
         ",8"},
        {"a key back",
         [&] {
             return TextSpan{after() - 1, after()};
         },
         ""},
        {"a key forward",
         [&] {
             return TextSpan{after(), after() + 1};
         },
         ""},
        {"at the edge",
         [&] {
             return TextSpan{gap(), gap()};
         },
         "7"},
        {"just before it",
         [&] {
             return TextSpan{gap() - 1, gap() - 1};
         },
         "8"},
        {"a line with a CR LF far before",
         [] {
             return TextSpan{100, 100};
         },
         "select 9;\r\n"},
        {"far after",
         [&] {
             return TextSpan{length() - 200, length() - 200};
         },
         "x"},
        {"across the edge, with a CR LF",
         [&] {
             return TextSpan{gap() - 5, gap() + 5};
         },
         "'q\r\n'"},
        {"a comma beside a soft break",
         [&] {
             const int piece = view.document()->findBlock(int(insertLine() + 200'000)).position();
             return TextSpan{piece, piece};
         },
         ","},
        {"at the start",
         [] {
             return TextSpan{0, 0};
         },
         "-- a\n"},
        {"at the end",
         [&] {
             return TextSpan{length(), length()};
         },
         "\r\nSELECT 'end'"},
        {"back in the middle",
         [&] {
             return TextSpan{length() / 2, length() / 2};
         },
         "9"},
        {"a comment opened before the edge",
         [&] {
             return TextSpan{gap() - 2000, gap() - 2000};
         },
         "/*"},
        {"and closed after it",
         [&] {
             return TextSpan{gap() + 3000, gap() + 3000};
         },
         "*/"},
    };
    int chunked = 0;
    for (const auto &[step, span, text] : edits) {
        const TextSpan at = span();
        edit(at, text);
        last = at.start + text.size() - text.count(u"\r\n");
        chunked += view.buffer().content().chunkCount() > 1;
        expectReadsAsAPlainText(step, at.start);
        expectReadsAsAPlainText(step, insertLine());
    }
    // Else the edits would have tried nothing but a text held whole.
    EXPECT_GE(chunked, 8);
}

// A worker that reads an edited script of many chunks, as Format does, shares its chunks: joining them would copy all
// of it on this thread. An edit meanwhile leaves the worker's text as it was.
TEST_F(ScriptBufferTest, ASnapshotOfAScriptInChunksSharesThemAndKeepsTheTextAsItWas)
{
    load(mixedScript().repeated(2));
    ScriptBuffer &buffer = view.buffer();
    for (const qsizetype at : {qsizetype(10), buffer.contentLength() - 10})
        edit({at, at}, "x");
    ASSERT_GT(buffer.content().chunkCount(), 1);
    const ScriptBuffer::Snapshot script = buffer.snapshot();
    EXPECT_TRUE(script.content.isNull()) << "the chunks were joined";
    EXPECT_EQ(script.chunks.chunkCount(), buffer.content().chunkCount());
    const QString before = expected;
    EXPECT_TRUE(script.text() == before);
    edit({buffer.contentLength() / 2, buffer.contentLength() / 2 + 3}, "\r\n");
    EXPECT_TRUE(script.text() == before);
    EXPECT_TRUE(script.text({0, 8}) == before.first(8));
    expectReadsAsAPlainText("after an edit while a worker holds the chunks");
}

// A run or a save reads all of the script: a long one in chunks is joined into one string that it then shares, and a
// key after it copies only the part of the text around it.
TEST_F(ScriptBufferTest, ReadingAllOfAScriptInChunksSharesItAndAKeyAfterItCopiesAPartOfIt)
{
    load(QString("SELECT 'kept', 1;\n").repeated(int(3 * GapText::chunkedFrom / 18)));
    ScriptBuffer &buffer = view.buffer();
    const qsizetype middle = buffer.contentLength() / 2;
    edit({middle, middle}, "x");
    ASSERT_GT(buffer.content().chunkCount(), 1);
    const QString all = buffer.text();
    EXPECT_TRUE(all == expected);
    EXPECT_EQ(buffer.content().constData(), all.constData());
    const QString before = expected;
    edit({middle + 1, middle + 1}, "y");
    EXPECT_TRUE(all == before);
    EXPECT_GT(buffer.content().chunkCount(), 1);
    for (const QStringView piece : buffer.content().pieces(middle, middle + 1))
        EXPECT_LT(piece.size(), GapText::chunkLength) << "the key copied more than the part around it";
    expectReadsAsAPlainText("after reading all of it");
}

TEST_F(ScriptBufferTest, ACopyAsAskedIsTheTextAsItWasAtTheCallWhateverEditsComeWhileItIsMade)
{
    load(mixedScript());
    ScriptBuffer &buffer = view.buffer();
    const auto length = [&] { return buffer.contentLength(); };
    // Each call has a context of its own, and is to get the text as it was at the call.
    std::vector<std::unique_ptr<QObject>> contexts;
    std::vector<std::pair<QString, QString>> copies;
    const auto ask = [&] {
        contexts.push_back(std::make_unique<QObject>());
        buffer.snapshotAsAsked(*contexts.back(), [&copies, asked = editor.text()](const ScriptBuffer::Snapshot &copy) {
            copies.emplace_back(asked, copy.text());
        });
    };
    // Keys and short edits that come before the copy's first slice, as a key typed right after Run does: in what it
    // has yet to read, across a CR LF, at both ends, beside a soft break, and over what an earlier edit put in.
    const std::pair<std::function<TextSpan()>, QString> edits[] = {
        {[&] {
             return TextSpan{length() / 2, length() / 2};
         },
         "7"},
        {[] {
             return TextSpan{0, 0};
         },
         "-- a\r\n"},
        {[&] {
             return TextSpan{length(), length()};
         },
         "x"},
        {[] {
             return TextSpan{100, 300};
         },
         ""},
        {[&] {
             return TextSpan{length() / 3 - 5000, length() / 3};
         },
         "'q\r\n'"},
        {[&] {
             const int piece = view.document()->findBlock(int(length() / 2 + 1000)).position();
             return TextSpan{piece, piece};
         },
         ","},
        {[&] {
             return TextSpan{length() / 2 - 2, length() / 2 + 2};
         },
         ""},
        {[&] {
             return TextSpan{length() - 10, length()};
         },
         ""},
    };
    // One that is to be the text as it is once the copy is made, which each edit starts again.
    const QObject later;
    QString latest;
    buffer.snapshotApart(later, [&](const ScriptBuffer::Snapshot &copy) { latest = copy.text(); });
    ask();
    const QChar *units = buffer.content().constData();
    for (const auto &[span, text] : edits) {
        const TextSpan at = span();
        QTextCursor cursor(view.document());
        cursor.setPosition(int(at.start));
        cursor.setPosition(int(at.end), QTextCursor::KeepAnchor);
        buffer.insert(cursor, text);
    }
    expected = editor.text();
    EXPECT_TRUE(copies.empty());
    EXPECT_EQ(buffer.content().constData(), units) << "a key copied the text";
    // Two calls with no edit between them, and a long removal that goes in by slices while the copies are made.
    ask();
    ask();
    edit({length() / 4, length() / 4 + 300'000}, "");
    ask();
    ASSERT_TRUE(eventually([&] { return copies.size() == 4 && !latest.isNull(); }));
    EXPECT_TRUE(latest == editor.text()) << latest.size() << " units for " << editor.text().size();
    for (const auto &[asked, copy] : copies)
        EXPECT_TRUE(copy == asked) << copy.size() << " units for " << asked.size();
    EXPECT_TRUE(copies[0].first != copies[1].first && copies[2].first != copies[3].first);
    EXPECT_TRUE(buffer.content().isDetached());
    expectReadsAsAPlainText("after the copies");
}

TEST_F(ScriptBufferTest, ASpansTextAsAskedIsItsExactTextAtTheCallWhateverEditsComeBeforeInsideOrAfterIt)
{
    ScriptBuffer &buffer = view.buffer();
    const auto length = [&] { return buffer.contentLength(); };
    // From among the lines with CR LFs, through the long line's pieces, to among them again.
    const auto copied = [&] { return TextSpan{length() / 8, length() * 3 / 4}; };
    // What comes after the call, before the copy's first slice.
    const std::tuple<const char *, std::function<TextSpan()>, QString> edits[] = {
        {"a key inside it",
         [&] {
             return TextSpan{length() / 2, length() / 2};
         },
         "7"},
        {"a line with a CR LF before it",
         [] {
             return TextSpan{0, 0};
         },
         "-- a\r\n"},
        {"a key after it",
         [&] {
             return TextSpan{length(), length()};
         },
         "x"},
        {"taking out across its start",
         [&] {
             return TextSpan{copied().start - 200, copied().start + 200};
         },
         ""},
        {"a CR LF across its end",
         [&] {
             return TextSpan{copied().end - 200, copied().end + 200};
         },
         "'q\r\n'"},
        {"taking out the comma before a soft break, which joins the pieces",
         [&] {
             const int piece = view.document()->findBlock(int(length() / 2 + 1000)).position();
             EXPECT_TRUE(buffer.isSoftBreak(piece - 1) && buffer.contentAt(piece - 2) == u',');
             return TextSpan{piece - 2, piece - 1};
         },
         ""},
        {"taking out all of it, by slices",
         [&] {
             return TextSpan{copied().start - 10, copied().end + 10};
         },
         ""},
    };
    for (const bool isReadAtOnce : {true, false}) {
        for (const auto &[name, span, text] : edits) {
            SCOPED_TRACE(std::string(name) + (isReadAtOnce ? ", read at once" : ", made between events"));
            load(mixedScript());
            const TextSpan asked = copied();
            const QString exact = buffer.text(asked);
            const QObject asker;
            QString made;
            buffer.textAsAsked(asked, asker, [&made](QString text) { made = std::move(text); });
            const QChar *units = buffer.content().constData();
            const TextSpan at = span();
            QTextCursor cursor(view.document());
            cursor.setPosition(int(at.start));
            cursor.setPosition(int(at.end), QTextCursor::KeepAnchor);
            buffer.insert(cursor, text);
            if (!buffer.isReplacing()) {
                EXPECT_EQ(buffer.content().constData(), units) << "the edit copied the script";
            }
            if (isReadAtOnce) {
                buffer.finishApart(asker);
                EXPECT_FALSE(made.isNull());
            } else {
                EXPECT_TRUE(made.isNull());
            }
            ASSERT_TRUE(eventually([&] { return !made.isNull() && !buffer.isReplacing(); }));
            EXPECT_TRUE(made == exact) << made.size() << " units for " << exact.size();
        }
    }
}

/// A long span moved a line off goes in by slices that read it from what the move takes out: between events the text
/// is the moved one, with the pairs of units, the CR LFs and the soft breaks that fall at the slices' edges.
TEST_F(ScriptBufferTest, ALongSpanMovedALineOffReadsAsMovedAfterEachSliceAndUndoPutsItBack)
{
    // Lines of seven units, so that the slices' edges fall at each place in one, and a long line in pieces.
    const QString moved = QString("ab\U0001F600c\r\n").repeated(30'000) + "SELECT "
                          + QString("x\U0001F600, ").repeated(20'000) + "y;\r\n";
    const QString passed = "SELECT 2;\r\n", before = "SELECT 1;\r\n", after = "SELECT 3;";
    for (const bool isForwards : {true, false}) {
        const char *step = isForwards ? "forwards" : "backwards";
        const QString script = before + (isForwards ? moved + passed : passed + moved) + after;
        const QString movedScript = before + (isForwards ? passed + moved : moved + passed) + after;
        load(script);
        ScriptBuffer &buffer = view.buffer();
        const qsizetype start = before.size() + (isForwards ? 0 : passed.size());
        const qsizetype to = isForwards ? start + moved.size() + passed.size() : before.size();
        ASSERT_TRUE(buffer.move({buffer.position(start), buffer.position(start + moved.size())}, buffer.position(to)))
            << step;
        int slices = 0;
        for (; buffer.isReplacing(); ++slices) {
            ASSERT_TRUE(buffer.text() == movedScript) << step << " after " << slices << " slices";
            QCoreApplication::processEvents();
        }
        EXPECT_GE(slices, 2) << step;
        expected = movedScript;
        expectReadsAsAPlainText(step);
        // The undo step holds what the move took out, in its order.
        buffer.undo();
        ASSERT_TRUE(eventually([&] { return !buffer.isLoading(); })) << step;
        EXPECT_TRUE(buffer.text() == script) << step;
        buffer.redo();
        ASSERT_TRUE(eventually([&] { return !buffer.isLoading(); })) << step;
        EXPECT_TRUE(buffer.text() == movedScript) << step;
    }
}

/// A long change that needs more room than the text has, after an edit near the text's start, takes the room with its
/// first slice: the text reads as changed once they are in, and an undo that ends the change at once puts the old text
/// back.
TEST_F(ScriptBufferTest, ALongChangeBeyondTheRoomTakesItBySlicesAndReadsAsAPlainText)
{
    const QString script = QString("SELECT id, name FROM customers WHERE id = 7;\n").repeated(60'000);
    ScriptBuffer &buffer = view.buffer();
    for (const bool isUndoneAtOnce : {false, true}) {
        SCOPED_TRACE(isUndoneAtOnce ? "undone at once" : "in by slices");
        load(script);
        edit({10, 10}, "x");
        QTextCursor caret(view.document());
        caret.setPosition(11);
        view.setTextCursor(caret);
        const QString edited = expected;
        const qsizetype capacity = buffer.content().capacity();
        expected.replace("customers", "customers_of_the_northern_shop");
        ASSERT_GT(expected.size() - edited.size(), capacity - buffer.contentLength());
        // As Replace All puts its text in, which a worker compares with the old one.
        buffer.replace(expected, *ScriptBuffer::difference(edited, expected));
        EXPECT_TRUE(buffer.isReplacing());
        if (isUndoneAtOnce) {
            buffer.undo();
            expected = edited;
        }
        ASSERT_TRUE(eventually([&] { return !buffer.isReplacing() && !buffer.isLoading(); }));
        expectReadsAsAPlainText("once it is in");
    }
}

TEST_F(ScriptBufferTest, ASpansTextAsAskedWhileTheScriptLoadsIsWhatWasInWhateverComesNext)
{
    ScriptBuffer &buffer = view.buffer();
    // One that the buffer copies as it goes in, and one of short lines that it reads where the loaded text is.
    const QString scripts[] = {mixedScript(),
                               QString("SELECT id, name FROM customers WHERE id = 7;\n").repeated(100'000)};
    const std::pair<const char *, std::function<void(const QObject &)>> next[] = {
        {"the rest of the load", [](const QObject &) {}},
        {"another load in its place", [&](const QObject &) { editor.load("SELECT 1;"); }},
        {"a read at once", [&](const QObject &asker) { buffer.finishApart(asker); }},
    };
    for (const QString &script : scripts) {
        for (const auto &[name, then] : next) {
            SCOPED_TRACE(std::string(name) + (script.contains(u'\r') ? " of CR LFs and pieces" : " of short lines"));
            editor.load(script);
            ASSERT_TRUE(eventually([&] { return buffer.contentLength() > 300'000; }));
            ASSERT_TRUE(buffer.isLoading());
            const TextSpan asked{1000, buffer.contentLength() - 1000};
            const QString exact = buffer.text(asked);
            const QObject asker;
            QString made;
            buffer.textAsAsked(asked, asker, [&made](QString text) { made = std::move(text); });
            then(asker);
            ASSERT_TRUE(eventually([&] { return !made.isNull() && !buffer.isLoading(); }));
            EXPECT_TRUE(made == exact) << made.size() << " units for " << exact.size();
        }
    }
}

TEST_F(ScriptBufferTest, AStatementReadInSlicesGoesOnRightWhileEditsMoveTheGapAndItsTextTakesNewMemory)
{
    // One statement of megabytes, whose reading pauses between events, and one after it.
    const QString row = "(1024,'Ada Lovelace','ada@example.com',19.50),\n";
    load("INSERT INTO t VALUES\n" + row.repeated(100'000).chopped(2) + ";\nSELECT 2;\n");
    ScriptBuffer &buffer = view.buffer();
    const auto length = [&] { return buffer.contentLength(); };
    // Each edit lies after where the reading paused, which it keeps, and one puts in more than the gap holds.
    const std::pair<std::function<TextSpan()>, QString> edits[] = {
        {[&] {
             return TextSpan{length() * 3 / 4, length() * 3 / 4};
         },
         "1"},
        {[&] {
             return TextSpan{length() - 100, length() - 100};
         },
         "'a;b'"},
        {[&] {
             return TextSpan{length() * 7 / 8, length() * 7 / 8};
         },
         row.repeated(30'000)},
        {[&] {
             return TextSpan{length() * 5 / 8, length() * 5 / 8 + 1};
         },
         "2"},
    };
    for (const auto &[span, text] : edits) {
        EXPECT_FALSE(buffer.readStatementsTowards(length() - 1, std::chrono::milliseconds(1)));
        edit(span(), text);
    }
    expectReadsAsAPlainText("once the reading is done");
}

TEST_F(ScriptBufferTest, AnUndoThatPutsALongTextBackInPlaceOfAShortOneGoesIntoTheRoomItReserved)
{
    // Grown a slice at a time past the room it has, the content would copy all of itself again and again.
    const QString script = QString("SELECT id, name FROM customers WHERE id = 7;\n").repeated(70'000);
    for (const QString &typed : {QString("x"), QString()}) {
        const char *step = typed.isEmpty() ? "deleted" : "typed over";
        load(script);
        ScriptBuffer &buffer = view.buffer();
        edit({0, buffer.contentLength()}, typed);
        ASSERT_EQ(buffer.text(), typed) << step;
        buffer.undo();
        ASSERT_TRUE(buffer.isReplacing()) << step;
        ASSERT_TRUE(eventually([&] { return buffer.contentLength() > typed.size(); })) << step;
        EXPECT_GE(buffer.content().capacity(), script.size()) << step << " after the first slices";
        ASSERT_TRUE(eventually([&] { return !buffer.isLoading(); })) << step;
        EXPECT_TRUE(buffer.text() == script) << step;
    }
}

TEST_F(ScriptBufferTest, KeysInLongRunsOfWhiteSpaceReadAsAPlainText)
{
    // Blank lines, a run of tabs and blank CR LF lines between statements, and a line of spaces inside one that goes
    // in as pieces: each run far longer than a token that the buffer's scanner gives.
    load("SELECT 1;" + QString(QString(" ").repeated(79) + "\n").repeated(20'000) + "SELECT 2\r\n"
         + QString("\t").repeated(300'000) + QString("\r\n").repeated(3) + "SELECT 3 " + QString(" ").repeated(600'000)
         + "FROM t;" + QString("\t\r\n").repeated(200'000));
    const auto at = [&](const char *code) {
        return qsizetype(view.buffer().content().mid(0, view.buffer().contentLength()).indexOf(code));
    };
    const std::pair<std::function<TextSpan()>, QString> edits[] = {
        {[&] {
             return TextSpan{at("SELECT 2") / 2, at("SELECT 2") / 2};
         },
         "x"},
        {[&] {
             return TextSpan{at("SELECT 2") / 2, at("SELECT 2") / 2 + 1};
         },
         ""},
        {[&] {
             return TextSpan{at("SELECT 3") - 150'000, at("SELECT 3") - 150'000};
         },
         "\n\n"},
        {[&] {
             return TextSpan{at("FROM t") - 300'000, at("FROM t") - 300'000};
         },
         "("},
        {[&] {
             return TextSpan{at("FROM t") - 299'999, at("FROM t") - 299'999};
         },
         "\r\n\r\nSELECT 4"},
        {[&] {
             return TextSpan{at("FROM t") + 9, at("FROM t") + 9};
         },
         ";"},
    };
    int step = 0;
    for (const auto &[span, text] : edits) {
        edit(span(), text);
        expectReadsAsAPlainText(std::to_string(++step).c_str());
    }
}

} // namespace

} // namespace tovra::test
