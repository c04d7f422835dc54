#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "tests/support/widgets/Driver.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>

namespace tovra::test {

namespace {

/// A script long enough that the end of a change over much of it costs more than a frame: lines that end in CR LF
/// or LF, and long lines that go in as pieces.
QString longScript()
{
    const QString statements = QString("select 'a\r\nb😀',c from t where x=1;\r\n").repeated(4'000)
                               + QString("SELECT id, name FROM customers WHERE id = 7;\n").repeated(4'000);
    const QString row = "(1024,'Ada Lovelace','ada@example.com',19.50),";
    const QString insert = "INSERT INTO t VALUES " + row.repeated(200'000).chopped(1) + ";\n";
    return statements + insert + statements + insert;
}

/// What the editor shows and holds once a change is in.
struct Seen
{
    QString text;
    qsizetype caret = 0;
    TextSpan selection;
    int scroll = 0;
    bool canUndo = false;
    bool canRedo = false;

    bool operator==(const Seen &) const = default;
};

void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << "text of " << seen.text.size() << " caret " << seen.caret << " selection " << seen.selection.start << "-"
         << seen.selection.end << " scroll " << seen.scroll << " undo " << seen.canUndo << " redo " << seen.canRedo;
}

/// The content holds the document's text, with a space for each soft break, and each break's mark.
bool followsTheDocument(const SQLTextView &view)
{
    const ScriptBuffer &buffer = view.buffer();
    const QString content = view.document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    if (content.size() != buffer.content().size())
        return false;
    for (qsizetype i = 0; i < content.size(); ++i) {
        const QChar unit = buffer.content()[i];
        const QChar expected = unit == u' ' && buffer.isSoftBreak(i) ? QChar(u'\n') : unit;
        if (content[i] != expected)
            return false;
    }
    return true;
}

class LongChangeTest : public testing::Test
{
protected:
    LongChangeTest()
    {
        showWindow(editor, {760, 420});
        editor.setFocus();
    }

    void settle()
    {
        ASSERT_TRUE(eventually([&] { return !editor.isLoading() && !editor.isFormatting(); }));
    }

    Seen seen() const
    {
        return {.text = editor.text(),
                .caret = editor.caret(),
                .selection = view.selection(),
                .scroll = view.verticalScrollBar()->value(),
                .canUndo = view.buffer().canUndo(),
                .canRedo = view.buffer().canRedo()};
    }

    SQLEditor editor;
    SQLTextView &view = editor.textView();
};

TEST_F(LongChangeTest, EndsInANewDocumentWithTheTextCaretHistoryAndPlaceOfTheOldWay)
{
    const QString script = longScript();
    const TextSpan selected{script.size() * 7 / 16, script.size() * 9 / 16};
    const auto without = [&](const QString &put) {
        return script.first(selected.start) + put + script.sliced(selected.end);
    };
    struct Case
    {
        const char *name;
        std::function<void()> change;
        QString after;
        qsizetype caret; ///< after the change
    };
    const Case cases[] = {
        {"Cut", [&] { press("⌘X"); }, without({}), selected.start},
        {"Delete", [&] { press("Delete"); }, without({}), selected.start},
        {"a typed key", [&] { type("x"); }, without("x"), selected.start + 1},
    };
    for (const Case &each : cases) {
        editor.load(script);
        settle();
        view.select({view.buffer().position(selected.start), view.buffer().position(selected.end)});
        // Cut, Delete and a key over an eighth of the text take much out; their Undo only puts text in.
        const auto step = [&](const std::function<void()> &input, bool takesOut, const QString &after) {
            const QTextDocument *old = view.document();
            input();
            // A worker that takes the script while the change goes in gets the text it ends with.
            EXPECT_TRUE(view.buffer().isReplacing()) << each.name;
            EXPECT_TRUE(view.buffer().snapshot().text() == after) << each.name;
            // The new document is filled from the content as it stands, whose chunks the worker shares meanwhile:
            // joining them first would copy all of it on this thread.
            if (takesOut) {
                const GapText &content = view.buffer().content();
                EXPECT_TRUE(eventually([&] { return !content.isDetached(); })) << each.name;
                EXPECT_GT(content.chunkCount(), 1) << each.name;
            }
            settle();
            // A step that takes much out ends in a new document, which the buffer follows and the view shows where
            // the caret is.
            EXPECT_EQ(view.document() != old, takesOut) << each.name;
            EXPECT_EQ(&view.buffer().document(), view.document()) << each.name;
            EXPECT_TRUE(followsTheDocument(view)) << each.name;
            EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect().center())) << each.name;
            EXPECT_GT(view.verticalScrollBar()->value(), 0) << each.name;
            EXPECT_EQ(view.cursorWidth(), 2) << each.name;
            return seen();
        };
        const Seen changed = step(each.change, true, each.after);
        EXPECT_EQ(changed.text, each.after) << each.name;
        EXPECT_EQ(changed.caret, each.caret) << each.name;
        EXPECT_EQ(changed.selection.length(), 0) << each.name;
        EXPECT_TRUE(changed.canUndo && !changed.canRedo) << each.name;

        const Seen undone = step([] { press("⌘Z"); }, false, script);
        EXPECT_EQ(undone.text, script) << each.name;
        EXPECT_EQ(undone.caret, selected.start) << each.name;
        EXPECT_EQ(undone.selection.length(), 0) << each.name;
        EXPECT_TRUE(!undone.canUndo && undone.canRedo) << each.name;
        EXPECT_EQ(step([] { press("⇧⌘Z"); }, true, each.after), changed) << each.name;

        // The new document takes keys and its own long changes as the first one did.
        editor.setCaret(0);
        type("z");
        EXPECT_EQ(editor.text(), "z" + each.after) << each.name;
        EXPECT_TRUE(followsTheDocument(view)) << each.name;
        press("⌘Z");
        step([] { press("⌘Z"); }, false, script);
        EXPECT_EQ(editor.text(), script) << each.name;
    }
}

TEST(LongCut, KeepsItsExactTextOnTheClipboardWhileItGoesInAndWhateverEndsIt)
{
    const QString script = longScript();
    const TextSpan selected{script.size() * 7 / 16, script.size() * 9 / 16};
    // With its CR LFs, and without the soft breaks of its long lines.
    const QString cut = script.sliced(selected.start, selected.length());
    const auto isCut = [&] { return QApplication::clipboard()->text() == cut; };
    const auto settled = [](const SQLEditor &editor) {
        return eventually([&] { return !editor.isLoading() && !editor.isFormatting(); });
    };
    // What comes while the Cut goes in.
    const std::pair<const char *, std::function<void(std::unique_ptr<SQLEditor> &)>> endings[] = {
        {"nothing", [](auto &) {}},
        {"its Undo",
         [&](auto &editor) {
             ASSERT_TRUE(settled(*editor));
             press("⌘Z");
         }},
        {"a load", [](auto &editor) { editor->load("SELECT 1;"); }},
        {"the editor closing", [](auto &editor) { editor.reset(); }},
    };
    for (const auto &[ending, end] : endings) {
        auto editor = std::make_unique<SQLEditor>();
        showWindow(*editor, {760, 420});
        editor->setFocus();
        editor->load(script);
        ASSERT_TRUE(settled(*editor));
        ScriptBuffer &buffer = editor->textView().buffer();
        editor->textView().select({buffer.position(selected.start), buffer.position(selected.end)});
        QApplication::clipboard()->setText("SELECT 2;");
        press("⌘X");
        ASSERT_TRUE(buffer.isReplacing()) << ending;
        EXPECT_TRUE(isCut()) << ending;
        end(editor);
        if (editor) {
            ASSERT_TRUE(settled(*editor)) << ending;
        }
        EXPECT_TRUE(isCut()) << ending;
    }
}

TEST(LongCopy, PutsTheTextAsCopiedOnTheClipboardWhateverComesBeforeItIsRead)
{
    const QString script = longScript();
    // Across the gap that the key leaves, with CR LFs and the soft breaks of a long line.
    const TextSpan selected{script.size() / 8, script.size() * 3 / 4};
    const qsizetype keyAt = script.size() / 2;
    const QString typed = QString(script).insert(keyAt, u'7');
    const QString copied = typed.sliced(selected.start, selected.length());
    // A key that comes at once copies none of the script, which nothing else holds.
    const auto typeAt = [](SQLEditor &editor, qsizetype at) {
        const QChar *units = editor.textView().buffer().content().constData();
        editor.setCaret(at);
        type("x");
        EXPECT_EQ(editor.textView().buffer().content().constData(), units) << "the key copied the script";
    };
    // What comes between the Copy and the first read of the clipboard: the text is made meanwhile.
    const std::pair<const char *, std::function<void(std::unique_ptr<SQLEditor> &)>> meanwhile[] = {
        {"nothing", [](auto &) {}},
        {"a key in the copied text", [&](auto &editor) { typeAt(*editor, keyAt); }},
        {"a key before it", [&](auto &editor) { typeAt(*editor, selected.start - 3); }},
        {"a key after it", [&](auto &editor) { typeAt(*editor, selected.end + 3); }},
        {"a key over the selection", [](auto &) { type("x"); }},
        {"the events of a moment", [](auto &) { QTest::qWait(200); }},
        {"a load", [](auto &editor) { editor->load("SELECT 1;"); }},
        {"the editor closing", [](auto &editor) { editor.reset(); }},
    };
    for (const auto &[name, then] : meanwhile) {
        auto editor = std::make_unique<SQLEditor>();
        showWindow(*editor, {760, 420});
        editor->setFocus();
        editor->load(script);
        ASSERT_TRUE(eventually([&] { return !editor->isLoading(); })) << name;
        editor->setCaret(keyAt);
        type("7");
        ScriptBuffer &buffer = editor->textView().buffer();
        editor->textView().select({buffer.position(selected.start), buffer.position(selected.end)});
        QTest::keySequence(&editor->textView(), QKeySequence::Copy);
        then(editor);
        EXPECT_TRUE(QApplication::clipboard()->text() == copied) << name;
    }

    // A newer Copy takes the place of one whose text is still being made.
    {
        SQLEditor editor;
        showWindow(editor, {760, 420});
        editor.setFocus();
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        ScriptBuffer &buffer = editor.textView().buffer();
        editor.textView().select({buffer.position(selected.start), buffer.position(selected.end)});
        QTest::keySequence(&editor.textView(), QKeySequence::Copy);
        const qsizetype from = script.size() / 16, to = script.size() / 3;
        editor.textView().select({buffer.position(from), buffer.position(to)});
        QTest::keySequence(&editor.textView(), QKeySequence::Copy);
        typeAt(editor, keyAt);
        QTest::qWait(200);
        EXPECT_TRUE(QApplication::clipboard()->text() == script.sliced(from, to - from));
    }

    // While the script still goes in, of what is in so far, with a key once all of it is.
    {
        SQLEditor editor;
        showWindow(editor, {760, 420});
        editor.setFocus();
        editor.load(script);
        ScriptBuffer &buffer = editor.textView().buffer();
        ASSERT_TRUE(eventually([&] { return buffer.contentLength() > script.size() / 2; }));
        ASSERT_TRUE(editor.isLoading());
        editor.textView().selectAll();
        const QString inSoFar = buffer.text(editor.textView().selection());
        QTest::keySequence(&editor.textView(), QKeySequence::Copy);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
        typeAt(editor, keyAt);
        EXPECT_TRUE(QApplication::clipboard()->text() == inSoFar);
    }

    // Pasted in the editor itself.
    SQLEditor editor;
    showWindow(editor, {760, 420});
    editor.setFocus();
    editor.load(script);
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    press("⌘A");
    press("⌘C");
    editor.setCaret(0);
    press("⌘V");
    ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    EXPECT_TRUE(editor.text() == script + script);
}

} // namespace

} // namespace tovra::test
