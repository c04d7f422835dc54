#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "tests/support/widgets/Driver.h"

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace tovra::test {

namespace {

class MouseSelectionTest : public testing::Test
{
protected:
    MouseSelectionTest()
    {
        showWindow(editor, {760, 420});
        editor.setFocus();
    }

    QPoint pointAt(qsizetype position) const
    {
        QTextCursor cursor(view.document());
        cursor.setPosition(int(position));
        return view.cursorRect(cursor).center();
    }
    /// Just inside the word, a few units into it.
    QPoint pointOf(const QString &word, int into = 1) const { return pointAt(view.text().indexOf(word) + into); }
    QWidget *area() const { return view.viewport(); }

    void pressAt(QPoint point, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mousePress(area(), Qt::LeftButton, modifiers, point);
    }
    /// With the button held, as the window system sends it.
    void dragTo(QPoint point)
    {
        QMouseEvent move(QEvent::MouseMove, point, area()->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(area(), &move);
    }
    void releaseAt(QPoint point) { QTest::mouseRelease(area(), Qt::LeftButton, {}, point); }
    /// The second press of a double click comes as one, and the button stays down.
    void doubleClickAt(QPoint point) { QTest::mouseDClick(area(), Qt::LeftButton, {}, point); }
    void tripleClickAt(QPoint point)
    {
        doubleClickAt(point);
        releaseAt(point);
        pressAt(point);
    }

    QString selected() const { return view.buffer().text(view.selection()); }

    SQLEditor editor;
    SQLTextView &view = editor.textView();
};

TEST_F(MouseSelectionTest, SelectsByCharactersWordsAndLinesAsTheClicksBeforeTheDragSay)
{
    const QString script = "SELECT alpha, beta\nFROM gamma g\nWHERE delta = 1;\nSELECT 2;";
    const QString statement = "SELECT alpha, beta\nFROM gamma g\nWHERE delta = 1";
    struct Case
    {
        const char *gesture;
        std::function<void()> input;
        QString selected;
        QString caretBefore; ///< where the caret ends: just before this text
    };
    const Case cases[] = {
        {"a click puts the caret",
         [&] {
             pressAt(pointOf("beta", 2));
             releaseAt(pointOf("beta", 2));
         },
         "", "ta\nFROM"},
        {"a drag selects by characters",
         [&] {
             pressAt(pointOf("alpha"));
             dragTo(pointOf("gamma", 2));
             releaseAt(pointOf("gamma", 2));
         },
         "lpha, beta\nFROM ga", "mma g"},
        {"and backwards",
         [&] {
             pressAt(pointOf("gamma", 2));
             dragTo(pointOf("alpha"));
             releaseAt(pointOf("alpha"));
         },
         "lpha, beta\nFROM ga", "lpha,"},
        {"Shift extends from where the click put the caret",
         [&] {
             pressAt(pointOf("alpha"));
             releaseAt(pointOf("alpha"));
             pressAt(pointOf("beta", 2), Qt::ShiftModifier);
             releaseAt(pointOf("beta", 2));
         },
         "lpha, be", "ta\nFROM"},
        {"a double click and a drag select by words",
         [&] {
             doubleClickAt(pointOf("alpha", 2));
             dragTo(pointOf("gamma"));
             releaseAt(pointOf("gamma"));
         },
         "alpha, beta\nFROM gamma", " g\nWHERE"},
        {"and backwards, keeping the first word",
         [&] {
             doubleClickAt(pointOf("gamma", 2));
             dragTo(pointOf("alpha", 2));
             releaseAt(pointOf("alpha", 2));
         },
         "alpha, beta\nFROM gamma", "alpha,"},
        {"Shift after a double click extends by words",
         [&] {
             doubleClickAt(pointOf("beta"));
             releaseAt(pointOf("beta"));
             pressAt(pointOf("delta"), Qt::ShiftModifier);
             releaseAt(pointOf("delta"));
         },
         "beta\nFROM gamma g\nWHERE delta", " = 1;"},
        {"a triple click selects the statement, which a slight move keeps",
         [&] {
             tripleClickAt(pointOf("gamma"));
             dragTo(pointOf("gamma") + QPoint(3, 1));
             releaseAt(pointOf("gamma") + QPoint(3, 1));
         },
         statement, ";\nSELECT 2"},
        {"and a drag onto a later line takes all of that line",
         [&] {
             tripleClickAt(pointOf("gamma"));
             dragTo(pointOf("2;"));
             releaseAt(pointOf("2;"));
         },
         script, ""},
        {"a click on the selection that doesn't move puts the caret there",
         [&] {
             view.select({script.indexOf("alpha"), script.indexOf("gamma")});
             pressAt(pointOf("beta"));
             EXPECT_EQ(selected(), "alpha, beta\nFROM ") << "while the button is down";
             releaseAt(pointOf("beta"));
         },
         "", "eta\nFROM"},
        {"one that moves drags the selected text, which stays selected",
         [&] {
             view.select({script.indexOf("alpha"), script.indexOf("gamma")});
             pressAt(pointOf("beta"));
             dragTo(pointOf("delta"));
             releaseAt(pointOf("delta"));
         },
         "alpha, beta\nFROM ", "gamma"},
    };
    editor.load(script);
    for (const Case &each : cases) {
        view.select({0, 0});
        // Far apart in time from the last case's clicks.
        drive::wait(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
        each.input();
        EXPECT_EQ(selected(), each.selected) << each.gesture;
        const qsizetype caret = each.caretBefore.isEmpty() ? script.size() : script.indexOf(each.caretBefore);
        EXPECT_EQ(view.textCursor().position(), caret) << each.gesture;
    }
}

TEST_F(MouseSelectionTest, ADragPastTheBottomScrollsAndSelectsOnUntilTheButtonGoesUp)
{
    editor.load(QString("SELECT 1;\n").repeated(400));
    const QPoint top = pointAt(3);
    pressAt(top);
    const QPoint below(top.x(), area()->height() + 40);
    dragTo(below);
    ASSERT_TRUE(eventually([&] { return view.verticalScrollBar()->value() >= 20; }));
    // The selection follows the rows that come into view, up to the bottom one.
    const auto lastShown = [&] { return view.cursorForPosition({0, area()->height() - 1}).block().blockNumber(); };
    EXPECT_EQ(view.selection().start, 3);
    EXPECT_GE(view.document()->findBlock(int(view.selection().end)).blockNumber(), lastShown() - 1);
    releaseAt(below);
    snapshot(&editor, "editor-dragged-selection");
    const int scrolled = view.verticalScrollBar()->value();
    drive::wait(std::chrono::milliseconds(300));
    EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);

    // And past the top, back to the start, from a press off the selection, which would start a drag of it.
    const int middle = view.cursorForPosition({0, area()->height() / 2}).position();
    view.select({middle, middle});
    pressAt(pointAt(middle));
    dragTo({top.x(), -40});
    ASSERT_TRUE(eventually([&] { return view.verticalScrollBar()->value() == 0; }));
    ASSERT_TRUE(eventually([&] { return view.selection().start == 0; }));
    releaseAt({top.x(), -40});
}

TEST(MouseSelectionInAWell, SelectsAWholeLineAtATripleClickAndByCharactersAsItIsReadOnly)
{
    const QString line = "SELECT " + QString("a, ").repeated(2'000) + "b";
    SQLView view(line + "\nSELECT 2;");
    showWindow(view, {760, 420});
    ASSERT_GT(view.document()->blockCount(), 2) << "soft breaks part the long line";
    QWidget *area = view.viewport();
    QTextCursor cursor(view.document());
    cursor.setPosition(int(view.document()->firstBlock().next().position()) + 2);
    const QPoint point = view.cursorRect(cursor).center();
    QTest::mouseDClick(area, Qt::LeftButton, {}, point);
    QTest::mouseRelease(area, Qt::LeftButton, {}, point);
    QTest::mousePress(area, Qt::LeftButton, {}, point);
    QTest::mouseRelease(area, Qt::LeftButton, {}, point);
    EXPECT_TRUE(view.buffer().text(view.selection()) == line + "\n");

    drive::wait(std::chrono::milliseconds(QApplication::doubleClickInterval() + 50));
    view.select({0, 0});
    view.verticalScrollBar()->setValue(0);
    cursor.setPosition(2);
    QTest::mousePress(area, Qt::LeftButton, {}, view.cursorRect(cursor).center());
    cursor.setPosition(6);
    QMouseEvent move(QEvent::MouseMove, view.cursorRect(cursor).center(),
                     area->mapToGlobal(view.cursorRect(cursor).center()), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, {}, view.cursorRect(cursor).center());
    EXPECT_EQ(view.buffer().text(view.selection()), "LECT");
}

} // namespace

} // namespace tovra::test
