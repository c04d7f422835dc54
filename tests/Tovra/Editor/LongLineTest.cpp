#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "TovraCore/SQL/Formatter.h"
#include "tests/support/widgets/Driver.h"

#include <QClipboard>
#include <QTextBlock>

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
        const QStringView content = buffer.content();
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

} // namespace tovra::test
