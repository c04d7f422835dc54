#include "Tovra/Editor/FindBar.h"

#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "TovraCore/SQL/Formatter.h"
#include "tests/support/widgets/Driver.h"

#include <QClipboard>

namespace tovra::test {

namespace {

class FindBarTest : public testing::Test
{
protected:
    FindBarTest()
    {
        showWindow(editor, {760, 420});
        editor.setFocus();
    }

    void load(const QString &script)
    {
        editor.load(script);
        ASSERT_TRUE(eventually([&] { return !editor.isLoading(); }));
    }

    void settleSearch()
    {
        ASSERT_TRUE(eventually([&] { return !editor.isSearching(); }));
    }

    QString selected() const { return view.buffer().text(view.selection()); }
    QString count() const { return find<Label>(&editor, "matchCount")->text(); }
    /// What the count says at this moment, without letting the interface run first.
    QString countNow() const { return editor.findChild<Label *>("matchCount")->text(); }

    SQLEditor editor;
    SQLTextView &view = editor.textView();
};

} // namespace

/// Only a selection of up to 500 units within one line becomes what is looked for, counted in the text's own units.
TEST_F(FindBarTest, OpeningTakesASelectionOfOneShortLineOnly)
{
    load(QString("word ").repeated(2000) + "\nSELECT 1;\r\nSELECT 2;");
    const ScriptBuffer &buffer = view.buffer();
    qsizetype softBreak = 1;
    while (!buffer.isSoftBreak(softBreak))
        ++softBreak;
    const qsizetype across = buffer.offset(softBreak) - 250, lines = buffer.text().indexOf("SELECT");
    const std::tuple<qsizetype, qsizetype, bool> cases[] = {
        {across, 500, true}, {across, 501, false}, {lines, 15, false}, {lines, 9, true}};
    press("⌘F");
    for (const auto &[from, units, isTaken] : cases) {
        fill(find(&editor, "findText"), "none");
        view.setFocus();
        view.select({buffer.position(from), buffer.position(from + units)});
        ASSERT_EQ(selected().size(), units);
        press("⌘F");
        EXPECT_EQ(find<SearchField>(&editor, "findText")->text(), isTaken ? selected() : "none")
            << from << ' ' << units;
    }
}

TEST_F(FindBarTest, StepsThroughEveryMatchOfALongCRLFScriptBothWaysAndRoundItsEnds)
{
    // The script is long enough to be read in slices, and each line break is two characters in its text.
    QString script;
    for (int line = 0; line < 60'000; ++line)
        script += QString("SELECT %1 FROM t;\r\n").arg(line);
    const QStringList words{"Straße", "STRASSE", "straße", "ÉCOLE"};
    const qsizetype places[] = {5, script.size() / 3, script.size() / 2, script.size() - 40};
    for (int i = 0; i < 4; ++i)
        script.insert(script.indexOf("\r\n", places[i]) + 2, "-- " + words[i] + "\r\n");
    load(script);
    editor.setCaret(view.buffer().content().size() / 2 + 10);

    press("⌘F");
    type("straße");
    settleSearch();
    EXPECT_EQ(selected(), "straße");
    EXPECT_EQ(count(), "2 of 2");
    press("↩");
    settleSearch();
    EXPECT_EQ(selected(), "Straße");
    EXPECT_EQ(count(), "1 of 2");
    press("⇧↩");
    settleSearch();
    EXPECT_EQ(selected(), "straße");

    fill(find(&editor, "findText"), "école");
    settleSearch();
    EXPECT_EQ(selected(), "ÉCOLE");
    press("↩");
    settleSearch();
    EXPECT_EQ(selected(), "ÉCOLE");
    EXPECT_EQ(count(), "1 of 1");
    click(&editor, "Match case");
    settleSearch();
    EXPECT_EQ(count(), "No matches");

    click(&editor, "Match case");
    fill(find(&editor, "findText"), "FROM t;");
    settleSearch();
    EXPECT_EQ(count(), "10,000+ matches");
    EXPECT_EQ(editor.text(), script);
}

TEST_F(FindBarTest, ReplacesEveryMatchOfALongScriptAndKeepsItsLineBreaks)
{
    const QString script = QString("SELECT 'Spent\r\n' AS spent, spentx FROM t;\r\n").repeated(20'000);
    load(script);
    press("⌥⌘F");
    fill(find(&editor, "findText"), "spent");
    fill(find(&editor, "replacementText"), "sp€nt_all");
    click(&editor, "Replace All");
    ASSERT_TRUE(eventually([&] { return !editor.isSearching() && !view.buffer().isReplacing(); }));
    EXPECT_EQ(editor.text(), QString(script).replace("spent", "sp€nt_all", Qt::CaseInsensitive));
    view.undo();
    ASSERT_TRUE(eventually([&] { return !view.buffer().isReplacing(); }));
    EXPECT_EQ(editor.text(), script);

    click(&editor, "Match case");
    click(&editor, "Replace All");
    ASSERT_TRUE(eventually([&] { return !editor.isSearching() && !view.buffer().isReplacing(); }));
    EXPECT_EQ(editor.text(), QString(script).replace("spent", "sp€nt_all"));
}

TEST_F(FindBarTest, ANewKeyDropsTheSearchItReplaces)
{
    load(QString("SELECT 1 FROM t;\n").repeated(200'000) + "SELECT needle;\nSELECT needless;\n");
    editor.setCaret(0);
    press("⌘F");
    for (const QChar key : QString("needle"))
        type(key);
    type("s");
    settleSearch();
    EXPECT_EQ(selected(), "needles");
    EXPECT_EQ(count(), "1 of 1");
    press("⌫");
    settleSearch();
    EXPECT_EQ(selected(), "needle");
    EXPECT_EQ(count(), "2 of 2");
}

/// A long script is searched between events, a stretch at a time: a key in the field reads none of it. Each match
/// counts once wherever it falls against the edges of what is read at a time, also one longer than a stretch.
// A long script is counted between events: until the count of what is looked for now is known, the bar says that it
// searches, and not what it counted of the text before, or in the other case.
TEST_F(FindBarTest, ACountUnderWayOnALongScriptIsNeverTheCountOfWhatCameBefore)
{
    load(QString("SELECT needle FROM t;\n").repeated(60'000) + "SELECT Needles;\n");
    editor.setCaret(0);
    press("⌘F");
    type("needle");
    settleSearch();
    ASSERT_EQ(count(), "1 of 10,000+");
    QWidget *field = find(&editor, "findText");
    const std::tuple<const char *, std::function<void()>, const char *> changes[] = {
        {"a key", [&] { QTest::sendKeyEvent(QTest::Click, field, Qt::Key_S, "s", {}); }, "1 of 1"},
        {"match case", [&] { find<Button>(&editor, "matchCase")->click(); }, "No matches"},
    };
    for (const auto &[change, make, counted] : changes) {
        make();
        EXPECT_TRUE(editor.isSearching()) << change;
        EXPECT_EQ(countNow(), "Searching…") << change;
        settleSearch();
        EXPECT_EQ(count(), counted) << change;
    }
}

TEST_F(FindBarTest, SearchesALongScriptBetweenEventsAndCountsEachMatchWhereverItFalls)
{
    // A line of 997 units, so that the matches fall at every place against the edges.
    const QString line = QString("SELECT needle, ").leftJustified(996, u'x') + '\n';
    const QString longWord = QString("y").repeated(20'000);
    const QString script = line.repeated(200) + longWord + '\n' + line.repeated(200) + longWord + ";\n";
    ASSERT_GT(script.size(), 250'000);
    load(script);
    editor.setCaret(script.size() / 2);
    press("⌘F");
    const TextSpan caret = view.selection();
    QTest::sendKeyEvent(QTest::Click, find(&editor, "findText"), Qt::Key_N, "n", {});
    EXPECT_TRUE(editor.isSearching());
    EXPECT_EQ(view.selection(), caret);
    settleSearch();
    EXPECT_EQ(selected(), "n");

    // From within the first long word. A long one is pasted, as a key at a time would search at each.
    const std::pair<QString, const char *> cases[] = {
        {"needle", "201 of 400"}, {"E, XXX", "201 of 400"}, {longWord, "2 of 2"}, {longWord + ";", "1 of 1"}};
    for (const auto &[wanted, count] : cases) {
        editor.setCaret(script.size() / 2 - 100);
        QApplication::clipboard()->setText(wanted);
        find(&editor, "findText")->setFocus();
        press("⌘A");
        press("⌘V");
        settleSearch();
        EXPECT_EQ(selected().compare(wanted, Qt::CaseInsensitive), 0) << wanted.left(20);
        EXPECT_EQ(this->count(), count) << wanted.left(20);
    }
}

TEST_F(FindBarTest, ReplaceAllOnALongScriptKeepsWhatChangesItsTextMeanwhileAndReplacesInTheNewText)
{
    const QString script = QString("SELECT spent, 'x' FROM t;\n").repeated(20'000);
    const QString other = QString("SELECT 2 AS spent;\n").repeated(30'000);
    const auto replaced = [](QString text) { return text.replace("spent", "total_spent"); };
    // Each comes before the worker's answer is served.
    const std::pair<const char *, std::function<QString()>> cases[] = {
        {"typed",
         [&] {
             view.setFocus();
             editor.setCaret(0);
             type("q");
             return replaced("q" + script);
         }},
        // Straight to the view, with no event between the click and the key: before the copy is made.
        {"typed at once",
         [&] {
             editor.setCaret(0);
             QTest::sendKeyEvent(QTest::Click, &view, Qt::Key_Q, "q", {});
             return replaced("q" + script);
         }},
        {"set",
         [&] {
             editor.setText(other);
             return replaced(other);
         }},
        {"formatted",
         [&] {
             editor.format();
             return replaced(SQLFormatter::format(script));
         }},
    };
    for (const auto &[name, change] : cases) {
        load(script);
        editor.setCaret(script.size() / 2);
        press("⌥⌘F");
        fill(find(&editor, "findText"), "spent");
        fill(find(&editor, "replacementText"), "total_spent");
        settleSearch();
        button(&editor, "Replace All")->click();
        const QString expected = change();
        ASSERT_TRUE(eventually([&] { return !editor.isSearching() && !editor.isLoading() && !editor.isFormatting(); }));
        EXPECT_TRUE(editor.text() == expected) << name;
        press("Escape");
    }
}

TEST_F(FindBarTest, ReplaceAllOnALongScriptWorksOnACopyOfItsOwnSoThatAKeyMeanwhileCopiesNoText)
{
    const QString script = QString("SELECT spent, 'x' FROM t;\n").repeated(40'000);
    load(script);
    ASSERT_TRUE(eventually([&] { return view.buffer().content().isDetached(); }));
    press("⌥⌘F");
    fill(find(&editor, "findText"), "spent");
    fill(find(&editor, "replacementText"), "total_spent");
    settleSearch();
    // Not on a match, which the key would type over.
    editor.setCaret(script.size() / 2);
    button(&editor, "Replace All")->click();
    bool isShared = false;
    const auto watchShares = [&] {
        isShared = isShared || !view.buffer().content().isDetached();
        return !editor.isSearching();
    };
    // A key at once, and another once the copy is surely the worker's.
    view.setFocus();
    // On a slow machine the replacements may already be going in at the second key, which the editor then refuses.
    // Each key goes straight to the view, so that no events come between the look at the editor and the key.
    QString typed;
    for (const char *key : {"q", "z"}) {
        // Once Replace All is over, a key would land where its replacements moved the caret.
        if (!editor.isSearching())
            break;
        const QChar *held = view.buffer().content().constData();
        const bool isTaken = !view.isReadOnly();
        QTest::sendKeyEvent(QTest::Click, &view, QTest::asciiToKey(*key), QString(key), {});
        if (isTaken) {
            typed += key;
            EXPECT_EQ(view.buffer().content().constData(), held) << key;
        }
        watchShares();
        settle();
        watchShares();
    }
    ASSERT_TRUE(eventually(watchShares));
    EXPECT_FALSE(isShared);
    EXPECT_TRUE(typed.startsWith(u'q'));
    QString expected = script;
    expected.insert(script.size() / 2, typed);
    EXPECT_TRUE(editor.text() == expected.replace("spent", "total_spent"));
}

/// The bar is made on the first find key, long after the window it joins: Tab still walks it where it stands, after
/// the text and before what follows the editor, through each of its controls in their reading order (left to right,
/// a row at a time) and back, with the replace row or not.
TEST(FindBarTabOrder, TabWalksTheBarMadeOnFirstUseBetweenTheTextAndWhatFollowsBothWays)
{
    QWidget window;
    auto *editor = new SQLEditor("SELECT 1;");
    Button *after = named(new Button("After"), "after");
    Column{named(new Button("Before"), "before"), grow(editor), after}.attachTo(&window);
    showWindow(window, {760, 420});
    for (const char *opens : {"⌘F", "⌥⌘F"}) {
        editor->textView().setFocus();
        press(opens);
        QWidget *bar = find(editor, "findBar");
        ASSERT_EQ(focused(), find(editor, "findText")) << opens;
        std::vector<QWidget *> walked{focused()};
        while (walked.size() < 30 && walked.back() != after) {
            press("⇥");
            walked.push_back(focused());
        }
        ASSERT_EQ(walked.back(), after) << opens;
        walked.pop_back();
        QStringList outside, missed;
        for (const QWidget *widget : walked) {
            if (!bar->isAncestorOf(widget))
                outside << widget->objectName() + ' ' + widget->accessibleName();
        }
        for (const QWidget *control : bar->findChildren<QWidget *>()) {
            if (control->isVisible() && (control->focusPolicy() & Qt::TabFocus) && !control->focusProxy()
                && std::ranges::find(walked, control) == walked.end())
                missed << control->objectName() + ' ' + control->accessibleName();
        }
        EXPECT_EQ(outside, QStringList()) << opens;
        EXPECT_EQ(missed, QStringList()) << opens;
        // Controls whose heights overlap stand in one row, read left to right; a row below comes after.
        std::vector<QWidget *> reading = walked;
        const auto placed = [bar](const QWidget *widget) {
            return QRect(widget->mapTo(bar, QPoint()), widget->size());
        };
        std::ranges::stable_sort(reading, [&](const QWidget *one, const QWidget *other) {
            const QRect a = placed(one), b = placed(other);
            return a.bottom() < b.top() || (a.top() <= b.bottom() && b.top() <= a.bottom() && a.left() < b.left());
        });
        const auto names = [](const std::vector<QWidget *> &widgets) {
            QStringList named;
            for (const QWidget *widget : widgets)
                named << (widget->accessibleName().isEmpty() ? widget->property("text").toString()
                                                             : widget->accessibleName());
            return named;
        };
        EXPECT_EQ(names(walked), names(reading)) << opens;
        for (QWidget *expected : walked | std::views::reverse) {
            press("⇧⇥");
            EXPECT_EQ(focused(), expected) << opens << ' ' << expected->objectName().toStdString();
        }
        press("⇧⇥");
        EXPECT_EQ(focused(), &editor->textView()) << opens;
    }
}

} // namespace tovra::test
