#include "Tovra/DataGrid/ExactTextArea.h"
#include "Tovra/DataGrid/JSONTree.h"
#include "Tovra/DataGrid/PendingChangesBar.h"
#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/Data/JSONNode.h"
#include "TovraCore/Export/Exporter.h"
#include "tests/support/Test.h"
#include "tests/support/widgets/GridDriver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSignalSpy>

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;

namespace {

QString clipboard()
{
    return QGuiApplication::clipboard()->text();
}

class DataGridTest : public testing::Test
{
protected:
    void SetUp() override
    {
        setRows({{"1", "one\ttab", std::nullopt, "x"}, {"2", "two", "b", "y"}, {"3", "three", "c", "z"}});
        showWindow(grid, {700, 400});
    }

    void setRows(const std::vector<TextRow> &values)
    {
        TableRows rows{QueryResult::fromText({"id", "a", "b", "c"}, values), "db", "t", {RowKey::Kind::primary, {0}}};
        for (QueryResult::Column &column : rows.result.columns)
            column.orgName = column.name;
        state.setRows(rows);
    }

    ConnectionSession session{{}};
    ResultState state{session, {}};
    DataGrid grid{&state};
};

class ValueViewerTest : public testing::Test
{
protected:
    ValueViewer *open(const std::optional<QString> &text, const QString &type = "text")
    {
        showWindow(window);
        saved.clear();
        auto *viewer = new ValueViewer(&window, {"value", type, Cell::fromText(text), true},
                                       [this](const auto &value) { saved.push_back(value); });
        viewer->open();
        return viewer;
    }

    QWidget window;
    std::vector<std::optional<QString>> saved;
};

} // namespace

TEST_F(DataGridTest, StagesOnlyWhatTheUserChanged)
{
    const QString awkward = "a\r\nb\u00A0" + QString(40'000, 'x');
    setRows({{"1", awkward, std::nullopt, "x"}});
    for (const char *column : {"a", "b"})
        typeIntoCell(&grid, 0, column, "\n");
    typeIntoCell(&grid, 0, "c", "x\n");
    typeIntoCell(&grid, 0, "c", "dropped");
    press("Esc");
    EXPECT_FALSE(state.edits().hasChanges());

    typeIntoCell(&grid, 0, "a", "");
    press("End");
    type("!\n");
    EXPECT_TRUE(state.value(0, 1) == awkward + '!');
    EXPECT_EQ(columnTexts(&grid, "a").first(), "a⏎ b\u00A0" + QString(496, 'x') + "…");
}

TEST_F(DataGridTest, TabMovesToTheNextColumnOfTheResultWhereverItIsShown)
{
    grid.horizontalHeader()->moveSection(2, 0);
    click(&grid, cellPoint(&grid, 1, "a"));
    press("↩");
    for (const char *text : {"A", "B", "C"}) {
        type(text);
        press("Tab");
    }
    EXPECT_EQ(focused(), &grid);
    EXPECT_EQ(state.selection(), RowSet{1});
    EXPECT_THAT(state.pendingSQL(),
                ElementsAre("UPDATE `db`.`t` SET `a` = 'A', `b` = 'B', `c` = 'C' WHERE `id` = '2' LIMIT 1"));
}

TEST_F(DataGridTest, AnOpenEditorOrMenuNeverReachesOtherRows)
{
    typeIntoCell(&grid, 0, "a", "late");
    setRows({{"7", "other", "b", "c"}});
    EXPECT_FALSE(findVisible(&grid, "cellEditor"));
    ASSERT_TRUE(contextMenu(&grid, cellPoint(&grid, 0, "a")));
    setRows({{"8", "other", "b", "c"}});
    EXPECT_FALSE(openMenu());

    ValueViewer::open(&grid, state, 0, 1);
    setRows({{"9", "other", "b", "c"}});
    click(awaitSheet(), "Set NULL");
    EXPECT_FALSE(state.edits().hasChanges());
}

TEST_F(DataGridTest, CopiesWhatIsShown)
{
    state.edit(2, 3, "pending");
    click(&grid, cellPoint(&grid, 0, "b"));
    press("⌥⌘C");
    EXPECT_EQ(clipboard(), "NULL");
    click(&grid, cellPoint(&grid, 2, "a"), Qt::ControlModifier);
    press("⌘C");
    const QString rows = "1\t\"one\ttab\"\tNULL\tx\n3\tthree\tc\tpending";
    EXPECT_EQ(clipboard(), rows);
    press("⇧⌘C");
    EXPECT_EQ(clipboard(), "id\ta\tb\tc\n" + rows);

    choose(contextMenu(&grid, cellPoint(&grid, 2, "c")), {"Copy Column Values"});
    EXPECT_EQ(clipboard(), "x\npending");
    choose(contextMenu(&grid, cellPoint(&grid, 1, "c")), {"Copy As", "SQL DELETE"});
    EXPECT_THAT(clipboard(), testing::AllOf(Has("DELETE FROM `t` WHERE `id` = '2'"), testing::Not(Has("'3'"))));

    QMenu *belowTheRows = contextMenu(&grid, {100, 300});
    EXPECT_THAT(menuTitles(belowTheRows), ElementsAre("Copy", "Copy with Column Names", "Copy As"));
    state.setSelection({});
    choose(belowTheRows, {"Copy As", "CSV"});
    EXPECT_EQ(clipboard().count('\n'), 3);
}

TEST_F(DataGridTest, ALongCopyIsMadeAsideFromWhatWasSelectedAndALaterCopyTakesItsPlace)
{
    const QString parcel = QString("parcel ").repeated(200'000);
    setRows({{"1", parcel, std::nullopt, "x"}, {"2", "two", "b", "y"}});
    state.edit(1, 3, "pending");
    click(&grid, cellPoint(&grid, 0, "c"));
    click(&grid, cellPoint(&grid, 1, "c"), Qt::ShiftModifier);
    const QString rows = "1\t" + parcel + "\tNULL\tx\n2\ttwo\tb\tpending";

    QStringList copies;
    QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &grid, [&] { copies << clipboard(); });
    press("⌘C");
    press("⌥⌘C");
    press("⇧⌘C");
    ASSERT_TRUE(eventually([&] { return copies.size() == 2; }));
    drive::wait(std::chrono::milliseconds(200));
    EXPECT_EQ(copies, QStringList({"pending", "id\ta\tb\tc\n" + rows}));

    // Rows loaded again meanwhile don't change what the key copied.
    press("⌘C");
    setRows({{"7", "other", "b", "c"}});
    EXPECT_TRUE(eventually([&] { return clipboard() == rows; }));
}

TEST_F(DataGridTest, TheViewerKeepsTheValueItShowsWhenTheRowsAreLoadedAgain)
{
    // Long enough to be read and copied on workers, and to lie in memory of its own.
    const QString parcel = QString("parcel ").repeated(400'000);
    setRows({{"1", parcel, std::nullopt, "x"}});
    ValueViewer::open(&grid, state, 0, 1);
    QPointer<Sheet> viewer = awaitSheet();
    setRows({{"2", "other", "b", "c"}});
    auto *shown = find<ExactTextArea>(viewer, "valueText");
    ASSERT_TRUE(eventually([&] { return !shown->exactText().isEmpty(); }));
    EXPECT_TRUE(shown->exactText().startsWith("parcel parcel"));
    QGuiApplication::clipboard()->clear();
    click(viewer, "Copy");
    EXPECT_TRUE(eventually([&] { return clipboard() == parcel; }));
    press("Esc");
}

TEST_F(DataGridTest, TheMenuTellsNullFromEmptyAndADeletedRowStaysAsItIs)
{
    choose(contextMenu(&grid, cellPoint(&grid, 0, "a")), {"Set NULL"});
    choose(contextMenu(&grid, cellPoint(&grid, 0, "b")), {"Set Empty String"});
    choose(contextMenu(&grid, cellPoint(&grid, 1, "a")), {"Delete Row"});
    doubleClick(&grid, cellPoint(&grid, 1, "a"));
    EXPECT_FALSE(findVisible(&grid, "cellEditor"));
    EXPECT_THAT(state.pendingSQL(), ElementsAre(Has("SET `a` = NULL, `b` = '' WHERE `id` = '1'"), Has("DELETE")));
}

TEST_F(DataGridTest, ColumnsWidenForNewRowsUnlessTheUserSizedThem)
{
    const int fitted = grid.columnWidth(1);
    grid.setColumnWidth(2, 50);
    setRows({{"1", QString(30, 'a'), QString(30, 'b'), "c"}});
    EXPECT_GT(grid.columnWidth(1), fitted);
    EXPECT_EQ(grid.columnWidth(2), 50);
}

/// Resizing a section, even to the width it had, repaints all of the cells once more after the next paint, which a
/// list refreshed every few seconds would pay each time: rows that fit the same widths leave the header alone.
TEST_F(DataGridTest, RowsThatFitTheSameWidthsLeaveTheColumnsAlone)
{
    QSignalSpy resized(grid.horizontalHeader(), &QHeaderView::sectionResized);
    const int last = grid.columnWidth(3);
    setRows({{"4", "four", "d", "w"}, {"5", "five", std::nullopt, "v"}});
    settle();
    EXPECT_EQ(resized.count(), 0);
    EXPECT_EQ(grid.columnWidth(3), last);
    EXPECT_TRUE(grid.horizontalHeader()->stretchLastSection());
}

/// A grid shown for the first time, or again at another width, stretches its last column to the width it gets: drawn
/// whole then, it is not drawn whole once more for that column. A column resized on screen is drawn again.
TEST_F(DataGridTest, AGridShownAtANewWidthIsDrawnOnceAndAColumnResizedOnScreenAgain)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    showWindow(window, {900, 400});
    auto *shown = new DataGrid(&state);
    Repaints repaints(*shown->viewport());
    const auto stretchesToTheEdge = [shown] {
        const int last = shown->model()->columnCount() - 1;
        return shown->columnViewportPosition(last) + shown->columnWidth(last) == shown->viewport()->width();
    };
    layout->addWidget(shown);
    settle();
    EXPECT_EQ(repaints.count, 1);
    EXPECT_TRUE(stretchesToTheEdge());

    shown->hide();
    window.resize(640, 400);
    settle();
    shown->show();
    settle();
    EXPECT_EQ(repaints.count, 2);
    EXPECT_TRUE(stretchesToTheEdge());

    shown->setColumnWidth(0, shown->columnWidth(0) + 20);
    settle();
    EXPECT_EQ(repaints.count, 3);
}

TEST_F(DataGridTest, ThePendingChangesShrinkToIconsWhenRoomIsShort)
{
    QWidget footer;
    Row{stretch, new PendingChangesBar(&state)}.attachTo(&footer);
    showWindow(footer, {600, 40});
    EXPECT_EQ(visibleText(&footer), "");
    state.deleteRows({0, 1});
    EXPECT_TRUE(shows(&footer, "2 pending"));
    footer.resize(180, 40);
    EXPECT_EQ(find<Button>(&footer, "compactCommit")->title(), "2");
    click(&footer, "Discard changes");
    EXPECT_EQ(visibleText(&footer), "");
}

/// The count under the text reads as a sentence at one, and follows the edit.
TEST_F(ValueViewerTest, CountsTheCharactersInTheSingularAtOne)
{
    const struct
    {
        QString text;
        const char *count;
        const char *afterTyping;
    } cases[] = {
        {"", "0 characters", "1 character"},
        {"x", "1 character", "2 characters"},
        {"\U0001F600", "1 character", "2 characters"},
    };
    for (const auto &[text, count, afterTyping] : cases) {
        ValueViewer *viewer = open(text);
        EXPECT_EQ(find<Label>(viewer, "length")->text(), count) << text;
        type("!");
        EXPECT_EQ(find<Label>(viewer, "length")->text(), afterTyping) << text;
        viewer->reject();
    }
}

TEST_F(ValueViewerTest, SavesTheRestOfAnEditedTextByteForByte)
{
    for (const QString text : {"a\r\nb\r\n", "a\nb\r\nc\r", "no\u00A0break\u2028\t", "\uFEFFmarked"}) {
        ValueViewer *viewer = open(text);
        EXPECT_FALSE(button(viewer, "Save")->isEnabled());
        type("!");
        click(viewer, "Save");
        EXPECT_THAT(saved, ElementsAre('!' + text));
    }
    ValueViewer *viewer = open("a paragraph\u2029separator");
    type("!");
    EXPECT_THAT(visibleText(viewer), testing::Not(Has("Save")));
    click(viewer, "Set NULL");
    EXPECT_THAT(saved, ElementsAre(std::nullopt));
}

TEST_F(ValueViewerTest, ALongValueShowsItsStartConvertedAloneAndCopiesAllOfIt)
{
    showWindow(window);
    QByteArray binary(3'000'000, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char(i % 251);
    // A three-byte character lies across where the start of the text is cut.
    const QByteArray text = "a" + QString("€").repeated(1'500'000).toUtf8();
    for (const auto &[bytes, type, start] :
         {std::tuple(binary, ValueType::binary, QString("0x000102030405")), {text, ValueType::text, QString("a€€€")}}) {
        auto *viewer = new ValueViewer(&window, {"value", "blob", Cell{bytes, type}, true});
        viewer->open();
        auto *shown = find<ExactTextArea>(viewer, "valueText");
        ASSERT_TRUE(eventually([&] { return !shown->exactText().isEmpty(); }));
        EXPECT_TRUE(shown->exactText().startsWith(start));
        EXPECT_TRUE(shown->exactText().endsWith("…"));
        EXPECT_FALSE(shown->exactText().contains(QChar::ReplacementCharacter));
        EXPECT_LE(shown->exactText().size(), 50'001);
        EXPECT_TRUE(shows(viewer, "Only the start of this value is shown."));
        EXPECT_THAT(visibleText(viewer), testing::Not(Has("Save")));
        snapshot(viewer, type == ValueType::binary ? "viewer-long-binary" : "viewer-long-text");

        QGuiApplication::clipboard()->clear();
        click(viewer, "Copy");
        const QString whole =
            type == ValueType::binary ? "0x" + QString::fromLatin1(bytes.toHex().toUpper()) : QString::fromUtf8(bytes);
        EXPECT_TRUE(eventually([&] { return QGuiApplication::clipboard()->text() == whole; }));
        press("Esc");
    }
}

/// An excerpt lies within the value's bytes and ends on a whole character, also at the edge of what shows at once.
TEST_F(ValueViewerTest, AnExcerptEndsWithinTheValueOnAWholeCharacter)
{
    showWindow(window);
    const QByteArray emoji = QString("\U0001F600").toUtf8(), edge(24'999, '\xAB'), nul(1, '\0');
    const struct
    {
        QByteArray bytes;
        ValueType type;
        bool isCut;
    } cases[] = {
        {"", ValueType::binary, false},
        {"\xFF", ValueType::binary, false},
        // "0x" and its digits are as long as the viewer shows at once, and one byte more isn't.
        {edge, ValueType::binary, false},
        {edge + '\xAB', ValueType::binary, true},
        // Text that holds a NUL is shown by its bytes, however few.
        {"a" + nul + QByteArray(30'000, 'b'), ValueType::text, false},
        {nul + "a" + emoji.repeated(1'000'000), ValueType::text, true},
        // A character of two units where the text of a long line or of a long value is cut.
        {"a" + emoji.repeated(300'000), ValueType::text, true},
        {"a" + emoji.repeated(1'000'000), ValueType::text, true},
    };
    for (const auto &[bytes, type, isCut] : cases) {
        SCOPED_TRACE(bytes.left(8).toHex().toStdString() + " of " + std::to_string(bytes.size()));
        auto *viewer = new ValueViewer(&window, {"value", "blob", Cell{bytes, type}, true});
        viewer->open();
        auto *shown = find<ExactTextArea>(viewer, "valueText");
        ASSERT_TRUE(eventually([&] { return shown->placeholderText().isEmpty(); }));
        const QString text = shown->exactText(), whole = wholeText(bytes, type);
        EXPECT_TRUE(text.isValidUtf16());
        EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
        EXPECT_EQ(visibleText(viewer).contains("Only the start of this value is shown."), isCut);
        if (isCut) {
            EXPECT_TRUE(text.endsWith("…"));
            EXPECT_TRUE(whole.startsWith(text.chopped(1)));
            EXPECT_GE(text.size(), 49'000);
            EXPECT_LE(text.size(), 50'001);
        } else {
            EXPECT_TRUE(text == whole);
        }
        if (type == ValueType::text && !isCut)
            snapshot(viewer, "viewer-text-with-nul");
        press("Esc");
    }
}

TEST_F(ValueViewerTest, ALongTextOfManyLinesIsReadAsideAndGivesBackExactlyWhatWasTyped)
{
    const QString text = QString("Leave the parcel\r\nat the door,\u00A0please.\r\n").repeated(12'000);
    ValueViewer *viewer = open(text);
    // The text area says that it is reading meanwhile.
    auto *shown = find<ExactTextArea>(viewer, "valueText");
    ASSERT_TRUE(eventually([&] { return !shown->exactText().isEmpty(); }));
    EXPECT_EQ(shown->exactText(), text);
    EXPECT_FALSE(shown->isReadOnly());
    shown->moveCursor(QTextCursor::End);
    type("!");
    press("⌘↩");
    EXPECT_THAT(saved, ElementsAre(text + "!"));
}

TEST_F(ValueViewerTest, AValueWithALineTooLongToEditShowsItsStartAndCopiesAllOfIt)
{
    // Each key typed into such a line would lay out all of it again. Compact JSON opens formatted, in short lines.
    const QString line = QString("word ").repeated(30'000),
                  compact = '[' + QString("\"word\",").repeated(30'000) + "1]";
    for (const QString &text : {line, "first line\n" + line + "\nlast line", "{\"a\": \"" + line + "\"}"}) {
        SCOPED_TRACE(text.left(20).toStdString());
        ValueViewer *viewer = open(text);
        auto *shown = find<ExactTextArea>(viewer, "valueText");
        ASSERT_TRUE(eventually([&] { return !shown->exactText().isEmpty(); }));
        EXPECT_TRUE(shown->isReadOnly());
        EXPECT_LE(shown->exactText().size(), 50'001);
        EXPECT_TRUE(shows(viewer, "Only the start of this value is shown."));
        EXPECT_THAT(visibleText(viewer), testing::Not(Has("Save")));
        if (text == line)
            snapshot(viewer, "viewer-long-line");
        QGuiApplication::clipboard()->clear();
        click(viewer, "Copy");
        EXPECT_TRUE(eventually([&] { return QGuiApplication::clipboard()->text() == text; }));
        press("Esc");
    }
    ValueViewer *viewer = open(compact);
    EXPECT_NE(findVisible<JSONTree>(viewer), nullptr);
    EXPECT_THAT(visibleText(viewer), Has("Save"));
}

TEST_F(ValueViewerTest, ALongTextIsJudgedAfterTheKeysAndNeverSavedInvalid)
{
    const QString json = '[' + QString("{\"n\": 1},\n").repeated(20'000) + "{}]";
    ValueViewer *viewer = open(json);
    pick(find(viewer, "mode"), "Text");
    auto *shown = find<ExactTextArea>(viewer, "valueText");
    const QString opened = shown->exactText();
    shown->moveCursor(QTextCursor::End);

    // Saving before the key has been judged.
    type("x");
    press("⌘↩");
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(eventually([&] { return !button(viewer, "Minify")->isEnabled(); }));
    EXPECT_FALSE(button(viewer, "Save")->isEnabled());

    press("⌫");
    EXPECT_TRUE(eventually([&] { return button(viewer, "Minify")->isEnabled(); }));
    EXPECT_FALSE(button(viewer, "Save")->isEnabled());
    type(" ");
    EXPECT_TRUE(eventually([&] {
        return find<Label>(viewer, "length")->text() == QLocale().toString(opened.size() + 1) + " characters";
    }));
    type("\t");
    press("⌘↩");
    EXPECT_THAT(saved, ElementsAre(opened + " \t"));
}

TEST_F(ValueViewerTest, ShowsJSONAsATreeAndSavesOnlyAValidChange)
{
    ValueViewer *viewer = open(R"({"b":1.10,"a":[true,null]})");
    auto *tree = find<JSONTree>(viewer);
    clickRow(tree, "a");
    EXPECT_THAT(rowTitles(tree), ElementsAre("a", "[0]", "[1]", "b"));
    EXPECT_FALSE(button(viewer, "Save")->isEnabled());

    pick(find(viewer, "mode"), "Text");
    type("x");
    EXPECT_FALSE(button(viewer, "Save")->isEnabled() || button(viewer, "Minify")->isEnabled());
    snapshot(viewer, "viewer-invalid");
    pick(find(viewer, "mode"), "Tree");
    EXPECT_TRUE(shows(viewer, "Not valid JSON"));
    pick(find(viewer, "mode"), "Text");
    press("⌫");
    click(viewer, "Minify");
    click(viewer, "Save");
    EXPECT_THAT(saved, ElementsAre(R"({"a":[true,null],"b":1.10})"));

    for (const auto &[type, isJSON] : {std::pair("text", false), std::pair("JSON", true)}) {
        EXPECT_EQ(findVisible<JSONTree>(open("42", type)) != nullptr, isJSON);
        press("Esc");
    }
}
