#include "Tovra/Kit/EndpointCard.h"
#include "Tovra/Kit/EnvironmentPill.h"
#include "TovraCore/Platform/Files.h"
#include "tests/support/widgets/Driver.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>

namespace tovra::test {
namespace {

/// A list of as many rows as asked, each as `each` but titled "row 0", "row 1" and on.
RowList *numberedList(int count, ListRow each = {})
{
    std::vector<ListRow> rows;
    for (int index = 0; index < count; ++index) {
        each.title = "row " + QString::number(index);
        rows.push_back(each);
    }
    auto *list = new RowList;
    list->setRows(rows);
    return list;
}

using Role = Button::Role;

/// A tip as Qt shows it: read as markup only when it looks like markup, without the characters that show nothing.
QString shownTip(const QString &tip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText().remove(QChar(0x2060));
}

TEST(PlainText, OutsideTextIsNeitherMarkupNorMnemonicNorReworded)
{
    const QString name = "<b>R&D</b> ⌘S";
    QWidget window;
    auto *label = new Label(name);
    auto *action = (new Button(name))->tip(name);
    Column{label, action, new CheckBox(name)}.attachTo(&window);
    showWindow(window);

    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), name);
    for (const auto *control : window.findChildren<QAbstractButton *>())
        EXPECT_TRUE(control->shortcut().isEmpty());
    EXPECT_EQ(shownTip(action->toolTip()), name);

    Menu menu(&window);
    menu.add(name, [] {});
    menu.add("Save ⌘S", [] {});
    EXPECT_EQ(menuTitles(&menu), (QStringList{name, "Save Ctrl+S"}));
}

/// A long tip comes as plain text already broken into rows of a tip's width, so that Qt neither reads it as markup
/// nor lays it out again for each size it tries; it shows every character up to its last row, with no space at a
/// row's end, and an ellipsis where it is cut.
TEST(PlainText, ALongToolTipComesInPlainRowsOfATipsWidth)
{
    const QString words = QString("item number 7 of the long line, ").repeated(40);
    const QFontMetricsF metrics(QToolTip::font());
    const qreal width = 80 * metrics.horizontalAdvance('x');
    for (const QString &text : {words, "<b>" + words, "&lt;" + words, QString(1500, 'x'),
                                QString::fromUtf8("長い行のテキスト、").repeated(60),
                                QString::fromUtf8("👍🏽").repeated(300), "SELECT 1\n\n" + words}) {
        const QString tip = plainToolTip(text);
        EXPECT_FALSE(Qt::mightBeRichText(tip)) << text;
        QString shown = QString(shownTip(tip)).remove('\n').remove(' ');
        const QString all = QString(text).remove('\n').remove(' ');
        EXPECT_TRUE(shown.endsWith(u'…')) << text;
        shown.chop(1);
        EXPECT_TRUE(all.startsWith(shown)) << text;
        const QStringList rows = tip.split('\n');
        EXPECT_EQ(rows.size(), 10) << text;
        for (const QString &row : rows) {
            EXPECT_LE(metrics.horizontalAdvance(row), width + 1) << row;
            EXPECT_TRUE(!row.endsWith(' ') || &row == &rows.back()) << row;
            EXPECT_FALSE(row.front().isLowSurrogate() || row.startsWith(QString::fromUtf8("🏽"))) << row;
        }
    }
    EXPECT_EQ(plainToolTip("SELECT 1\nFROM t"), "SELECT 1\nFROM t");
    const QString sentence = "Tables that hold rows of the last year, and their indexes.";
    EXPECT_EQ(plainToolTip(sentence), sentence);
    EXPECT_EQ(plainToolTip(QString("SELECT 1\n").repeated(100)), QString("SELECT 1\n").repeated(10).chopped(1) + "…");
    EXPECT_EQ(plainToolTip(QString(5000, 'i')).remove('\n'), QString(1000, 'i') + "…");
}

/// Says each of where a connection leads and what it is for once.
TEST(EnvironmentPill, NamesTheEnvironmentAndTheLocationOnce)
{
    using enum ConnectionEnvironment;
    const struct
    {
        ConnectionEnvironment environment;
        const char *host;
        const char *text;
    } cases[] = {
        {none, "127.0.0.1", "LOCAL"},
        {local, "127.0.0.1", "LOCAL"},
        {local, "db.example.com", "LOCAL · ONLINE"},
        {production, "localhost", "PRODUCTION · LOCAL"},
        {staging, "db.example.com", "STAGING · ONLINE"},
    };
    for (const auto &[environment, host, text] : cases) {
        const ConnectionProfile profile{.host = host, .environment = environment};
        EXPECT_EQ(EnvironmentPill(profile).text(), text) << host;
    }
}

TEST(TextField, HoldsLongValuesWhole)
{
    TextField field;
    field.setText(QString(100'000, 'x'));
    EXPECT_EQ(field.text().size(), 100'000);
}

TEST(TextArea, ShowsALongLineInShortBlocksAndCopiesItExactly)
{
    QString words;
    for (int n = 0; n < 8000; ++n)
        words += QString("w%1, ").arg(n, 5, 10, QChar('0'));
    // A line with places to break it, one with none, and characters that a break must not split.
    const QString text = "SELECT 1;\n" + words + "\n" + QString("e\u0301😀").repeated(5000) + "\nEND";
    QWidget window;
    auto *area = (new TextArea)->monospaced()->readOnly();
    Column{area}.attachTo(&window);
    showWindow(window);

    for (const QString &shown : {text, QString(text).replace("w07990", "w7990x")}) {
        area->showText(shown);
        EXPECT_TRUE(area->shownText() == shown);
        for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next()) {
            EXPECT_LE(block.length(), 4097);
            const QString piece = block.text();
            EXPECT_FALSE(!piece.isEmpty() && (piece[0].isMark() || piece[0].isLowSurrogate())) << piece.left(8);
            if (piece.startsWith('w') && block.next().text().startsWith('w')) {
                EXPECT_TRUE(piece.endsWith(' ')) << piece.right(8);
            }
        }
        EXPECT_GT(area->document()->blockCount(), 20);

        area->selectAll();
        area->copy();
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == shown);
        QTextCursor part = area->document()->find("w00100");
        part.setPosition(area->document()->find("w06500").position(), QTextCursor::KeepAnchor);
        area->setTextCursor(part);
        area->copy();
        const qsizetype from = shown.indexOf("w00100"), to = shown.indexOf("w06500") + 6;
        EXPECT_TRUE(QGuiApplication::clipboard()->text() == shown.mid(from, to - from));
    }
}

TEST(Form, HidingAFieldHidesItsLabel)
{
    QWidget window;
    auto *key = new TextField;
    Form{{"Host", new TextField}, {"Key", key}}.attachTo(&window);
    key->hide();
    showWindow(window);
    EXPECT_EQ(visibleText(&window), "Host");
    key->show();
    EXPECT_EQ(visibleText(&window), "Host\nKey");
}

TEST(Shortcuts, BelongToTheVisibleTabAndAFocusShortcutBeatsTheMenu)
{
    QWidget window;
    QStringList log;
    auto *first = new TextField;
    auto *second = new TextField;
    Column{first, second}.attachTo(&window);
    second->hide();
    addShortcut(first, "⌘↩", [&] { log << "first"; });
    addShortcut(second, "⌘↩", [&] { log << "second"; });
    addShortcut(&window, "⌥⌘C", [&] { log << "window"; });
    addFocusShortcut(second, "⌥⌘C", [&] { log << "focus"; });
    showWindow(window);

    press("⌘↩");
    press("⌥⌘C");
    first->hide();
    second->show();
    second->setFocus();
    press("⌘↩");
    press("⌥⌘C");
    EXPECT_EQ(log, (QStringList{"first", "window", "second", "focus"}));
}

TEST(Layout, ReplacedContentIsTabbedWhereItStands)
{
    QWidget window;
    auto *area = new QWidget;
    Column{named(new TextField, "above"), area, named(new TextField, "below")}.attachTo(&window);
    showWindow(window);
    for (const char *round : {"first", "second"}) {
        replaceContent(area, Row{named(new TextField, "left"), named(new Button("Right"), "right")});
        settle();
        find(&window, "above")->setFocus(Qt::TabFocusReason);
        QStringList order;
        for (int step = 0; step < 4; ++step) {
            press("Tab");
            order << focused()->objectName();
        }
        EXPECT_EQ(order, (QStringList{"left", "right", "below", "above"})) << round;
        press("⇧Tab");
        EXPECT_EQ(focused()->objectName(), "below") << round;
    }
}

// Content with many controls among labels, as a long form has, keeps its reading order.
TEST(Layout, ReplacedContentIsTabbedInReadingOrderPastItsLabels)
{
    QWidget window;
    auto *area = new QWidget;
    Column{named(new TextField, "above"), area}.attachTo(&window);
    showWindow(window);
    Column rows;
    QStringList expected;
    for (int row = 0; row < 20; ++row) {
        const QString name = "box" + QString::number(row);
        rows.add(Row{new Label("Row"), named(new CheckBox, name), new Label("note")}.widget());
        expected << name;
    }
    replaceContent(area, std::move(rows));
    settle();
    find(&window, "above")->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (qsizetype step = 0; step < expected.size(); ++step) {
        press("Tab");
        order << focused()->objectName();
    }
    EXPECT_EQ(order, expected);
}

TEST(RowList, IsWalkedFromItsSearchFieldPastHeadings)
{
    QWidget window;
    auto *list = new RowList;
    list->behaveAsMenu();
    list->setRows(
        {{.title = "Tables", .heading = true}, {.title = "a"}, {.title = "Views", .heading = true}, {.title = "b"}});
    Column{new SearchField("Find"), list}.attachTo(&window);
    QList<int> picked;
    new ListKeyNavigation(&window, {.up = [&] { list->step(-1); },
                                    .down = [&] { list->step(1); },
                                    .enter = [&] { picked << list->currentRow(); }});
    showWindow(window);

    for (const char *key : {"Down", "↩", "Down", "⇧Down", "↩", "Up", "Up", "↩"})
        press(key);
    clickRow(list, "Views");
    press("↩");
    EXPECT_EQ(picked, (QList<int>{1, 3, 1, 1}));

    // No row is read past either end, as that of no current row would be.
    list->setCurrentRow(-1);
    EXPECT_THROW(list->row(list->currentRow()), Error);
    EXPECT_THROW(list->row(4), Error);
    EXPECT_EQ(list->row(3).title, "b");
}

TEST(RowList, LaysOutThousandsOfRowsOfTwoHeightsMakingOnlyThoseShown)
{
    QWidget window;
    auto *list = new RowList;
    Column{list}.attachTo(&window);
    showWindow(window, {320, 400});
    constexpr int count = 10'000;
    const auto rowAt = [](int index) {
        return index % 100 == 0 ? ListRow{.title = "Group", .heading = true}
                                : ListRow{.title = "row " + QString::number(index), .subtitle = "detail"};
    };
    int made = 0;
    list->setRows(
        count,
        [&](int index) {
            ++made;
            return rowAt(index);
        },
        [&](int index) { return rowAt(index).height(); });
    list->setCurrentRow(count - 1);
    list->scrollTo(list->model()->index(count - 1, 0));
    settle();
    EXPECT_LT(made, 100) << "the rows that were painted, not every row";
    // Each row stands where the heights before it put it.
    for (const int index : {1, 100, 101, count - 1}) {
        int top = 0;
        for (int before = 0; before < index; ++before)
            top += rowAt(before).height();
        EXPECT_EQ(list->visualRect(list->model()->index(index, 0)).top() + list->verticalScrollBar()->value(), top)
            << index;
    }
}

// Only the ring around the current row looks different with the focus, so the focus coming or going draws that row
// again and nothing else of the list; a list entered by Tab without a current row takes its first and rings it.
TEST(RowList, TheFocusComingOrGoingDrawsOnlyTheCurrentRowAgain)
{
    QWidget window;
    auto *field = new TextField("Name");
    auto *list = numberedList(30, {.symbol = "square", .trailing = "detail"});
    Column{field, list}.attachTo(&window);
    showWindow(window, {320, 400});
    field->setFocus();
    settle();
    const auto row = [&](int index) { return QRegion(list->visualRect(list->model()->index(index, 0))); };

    Repaints shown(*list->viewport()), around(*list);
    press("Tab");
    EXPECT_EQ(focused(), list);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(list->currentRow(), -1) << "entering the list chooses no row";
    EXPECT_FALSE(shown.painted.isEmpty()) << "the ring wasn't drawn";
    EXPECT_TRUE(paintedWithin(shown, row(0)));
    EXPECT_TRUE(showsAsDrawnAfresh(&window));

    clickRow(list, "row 5");
    press("Down");
    settle();
    shown.painted = around.painted = {};
    click(field);
    EXPECT_EQ(focused(), field);
    EXPECT_TRUE(paintedWithin(shown, row(6)));
    EXPECT_TRUE(paintedWithin(around, row(6).translated(list->viewport()->pos())));
    EXPECT_TRUE(showsAsDrawnAfresh(&window));
}

// Rows stand from the top, so a list made shorter draws nothing again and one made taller only what it now shows; one
// made narrower or wider draws all its rows again, as they span its width.
TEST(RowList, ResizedDrawsOnlyTheRowsItNowShows)
{
    QWidget window;
    auto *list = numberedList(40, {.symbol = "square", .trailing = "detail"});
    auto *below = new QWidget;
    below->setFixedHeight(40);
    auto *beside = new QWidget;
    beside->setFixedWidth(0);
    Column{Row{list, beside}.spacing(0), below}.spacing(0).attachTo(&window);
    showWindow(window, {320, 400});
    QWidget *rowArea = list->viewport();

    Repaints shown(*rowArea);
    below->setFixedHeight(140);
    settle();
    EXPECT_TRUE(paintedWithin(shown));
    EXPECT_TRUE(showsAsDrawnAfresh(&window));

    shown.painted = {};
    const int before = rowArea->height();
    below->setFixedHeight(40);
    settle();
    EXPECT_FALSE(shown.painted.isEmpty());
    EXPECT_TRUE(paintedWithin(shown, QRect(0, before, rowArea->width(), rowArea->height() - before)));
    EXPECT_TRUE(showsAsDrawnAfresh(&window));

    shown.painted = {};
    beside->setFixedWidth(40);
    settle();
    EXPECT_EQ(shown.painted, QRegion(rowArea->rect()));
    EXPECT_TRUE(showsAsDrawnAfresh(&window));
}

// A note that grows within a card on a scrolled page takes its room from the outside in: the list beside it is not
// squeezed on the way and given its height back, and the card draws again only its edges and the room it gains,
// not the title above the note.
TEST(Box, GrowsFromTheOutsideInAndDrawsAgainOnlyWhatMoved)
{
    QWidget window;
    auto *title = new Label("Title");
    auto *list = numberedList(8);
    auto *growing = (new Label("A short note."))->wrapping();
    auto *page = new QWidget;
    Column{Column{title, list, growing}.on(Surface::Level::card), stretch}.margins(16).attachTo(page);
    Column{new ScrollArea(page)}.attachTo(&window);
    showWindow(window, {400, 600});

    Resizes listSizes(*list);
    const QSize listSize = list->size();
    Repaints titled(*title), shown(*list->viewport());
    growing->setText(QString("A note that takes several lines now. ").repeated(8));
    settle();
    EXPECT_GT(growing->height(), 3 * growing->fontMetrics().height());
    EXPECT_EQ(list->size(), listSize);
    EXPECT_TRUE(listSizes.given.empty()) << "the list was squeezed to " << listSizes.given.front().height();
    EXPECT_TRUE(paintedWithin(titled));
    EXPECT_TRUE(paintedWithin(shown));
    EXPECT_TRUE(showsAsDrawnAfresh(&window));

    titled.painted = {};
    growing->setText("Short again.");
    settle();
    EXPECT_TRUE(listSizes.given.empty()) << "the list was stretched to " << listSizes.given.front().height();
    EXPECT_TRUE(paintedWithin(titled));
    EXPECT_TRUE(showsAsDrawnAfresh(&window));
}

// A note or a banner that appears within a card on a scrolled page takes its room from the outside in, as it shows:
// the list above it is not squeezed into the room the card had and given its height back.
TEST(Box, AWidgetThatAppearsTakesItsRoomFromTheOutsideIn)
{
    const std::pair<const char *, std::function<void(Label *, Banner *)>> appearances[] = {
        {"a note shown", [](Label *note, Banner *) { setShown(note, true); }},
        {"a banner given a text", [](Label *, Banner *banner) { banner->setText(QString("Mind it. ").repeated(20)); }},
    };
    for (const auto &[appearance, appear] : appearances) {
        QWidget window;
        auto *list = numberedList(8);
        auto *note = (new Label(QString("A note of several lines. ").repeated(12)))->wrapping();
        auto *banner = new Banner(Banner::Tone::warning);
        auto *page = new QWidget;
        Column{Column{new Label("Title"), list, note, banner}.on(Surface::Level::card), stretch}.margins(16).attachTo(
            page);
        Column{new ScrollArea(page)}.attachTo(&window);
        note->hide();
        showWindow(window, {400, 500});
        ASSERT_TRUE(banner->isHidden());

        Resizes listSizes(*list);
        const int height = list->height();
        appear(note, banner);
        settle();
        EXPECT_TRUE(note->isVisible() || banner->isVisible()) << appearance;
        for (const QSize given : listSizes.given)
            EXPECT_EQ(given.height(), height) << appearance;
        EXPECT_TRUE(showsAsDrawnAfresh(&window)) << appearance;
    }
}

TEST(Sheet, ReturnNeverConfirmsWhatDestroysOrWrites)
{
    QWidget window;
    showWindow(window);
    QStringList log;
    const auto ask = [&](bool destructive, bool writes = true) {
        return confirm(
            &window,
            {.title = "Drop orders?",
             .message = "This cannot be undone.",
             .code = "DROP TABLE `orders`",
             .action = "Drop",
             .destructive = destructive,
             .writes = writes},
            [&] { log << "yes"; }, [&] { log << "no"; });
    };

    ask(true);
    snapshot(&window, "confirmation");
    press("↩");
    click(ask(true), "Drop");
    ask(false);
    EXPECT_EQ(focused()->objectName(), "cancel");
    press("↩");
    ask(false, false);
    press("↩");
    ask(false)->setBusy(true);
    press("Esc");
    ASSERT_TRUE(topSheet());
    topSheet()->setBusy(false);
    press("Esc");

    EXPECT_EQ(log, (QStringList{"no", "yes", "no", "yes", "no"}));
    EXPECT_TRUE(window.findChildren<QWidget *>().isEmpty());
}

TEST(Sheet, AScrollBarAlongItsEdgeKeepsClearOfTheRoundedCorners)
{
    QWidget window;
    showWindow(window);
    auto *sheet = new Sheet(&window);
    sheet->setContentsMargins({});
    auto *tall = new QWidget;
    tall->setFixedHeight(2000);
    auto *scroll = new ScrollArea(tall);
    scroll->setFixedHeight(300);
    // One that fills the sheet's height, and one that stops short of its foot.
    Column{scroll, Row{cancelButton(sheet)}.margins(12)}.spacing(0).margins(0).attachTo(sheet);
    sheet->open();
    settle();
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.pageStep = bar->pageStep();
    for (const int value : {bar->minimum(), bar->maximum()}) {
        option.sliderPosition = option.sliderValue = value;
        const QRect thumb =
            bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        const QRect onSheet(bar->mapTo(sheet, thumb.topLeft()), thumb.size());
        // Within the rectangle that the corners leave whole.
        EXPECT_TRUE(sheet->rect().adjusted(0, Metrics::windowRadius, 0, -Metrics::windowRadius).contains(onSheet))
            << value << ": " << onSheet.top() << "-" << onSheet.bottom() << " of " << sheet->height();
    }
    sheet->reject();
    settle();

    // Elsewhere the track runs the bar's length.
    QWidget plain;
    auto *alone = new ScrollArea(new QWidget);
    alone->widget()->setFixedHeight(2000);
    Column{alone}.attachTo(&plain);
    showWindow(plain, {300, 300});
    option.initFrom(alone->verticalScrollBar());
    option.maximum = alone->verticalScrollBar()->maximum();
    option.pageStep = alone->verticalScrollBar()->pageStep();
    option.sliderPosition = option.sliderValue = 0;
    EXPECT_EQ(
        alone->style()
            ->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, alone->verticalScrollBar())
            .height(),
        alone->verticalScrollBar()->height());
}

TEST(Focus, ShowsOnEveryKindOfControlInEveryAppearance)
{
    QWidget window;
    auto *list = new RowList;
    list->setRows({{.title = "orders"}, {.title = "customers"}});
    list->setFixedHeight(70);
    auto *primary = new Button("Apply", Role::primary);
    auto *red = new Button("Drop", Role::destructive);
    auto *secondary = new Button("Cancel");
    auto *ticked = new CheckBox("Ticked", true);
    auto *unticked = new CheckBox("Unticked");
    Column{Row{secondary, primary, red}.spacing(12), Row{ticked, unticked}.spacing(12), list}
        .spacing(12)
        .margins(20)
        .attachTo(&window);
    showWindow(window, {420, 220});
    list->setCurrentRow(0);
    press("Tab"); // from the keyboard, so the focus shows

    const std::pair<QWidget *, const char *> controls[] = {{primary, "primary"},     {red, "red"},
                                                           {secondary, "secondary"}, {ticked, "ticked"},
                                                           {unticked, "unticked"},   {list, "row"}};
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark, AppAppearance::black}) {
        Palette::setMode(appearance);
        for (const auto &[control, name] : controls) {
            window.setFocus();
            settle();
            const QImage plain = control->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            settle();
            ASSERT_TRUE(control->hasFocus()) << name;
            const QImage focused = control->grab().toImage();
            EXPECT_NE(plain, focused) << name << " in " << rawValue(appearance).toStdString();
            if (appearance == AppAppearance::light)
                snapshot(&window, QString("focus-") + name);
        }
    }
    Palette::setMode(AppAppearance::light);
}

TEST(Focus, AControlThatTakesItIsScrolledIntoView)
{
    QWidget window;
    auto *form = new QWidget;
    Column fields;
    std::vector<TextField *> all;
    for (int index = 0; index < 30; ++index)
        fields.add(all.emplace_back(named(new TextField, "field" + QString::number(index))));
    fields.attachTo(form);
    auto *scroll = new ScrollArea(form);
    Column{grow(scroll)}.attachTo(&window);
    showWindow(window, {300, 200});

    // Given by the program, as when work ends, and by the keyboard.
    for (TextField *field : {all.back(), all.front(), all[20]}) {
        field->setFocus(Qt::OtherFocusReason);
        settle();
        EXPECT_TRUE(
            scroll->viewport()->rect().contains(QRect(field->mapTo(scroll->viewport(), QPoint()), field->size())))
            << field->objectName().toStdString();
    }
    press("Tab");
    EXPECT_EQ(focused(), all[21]);
    EXPECT_TRUE(
        scroll->viewport()->rect().contains(QRect(all[21]->mapTo(scroll->viewport(), QPoint()), all[21]->size())));
}

TEST(Popover, SurvivesItsOwnSheetAndClosesOnAClickOutside)
{
    QWidget window;
    auto *anchor = new Button("History");
    Column{anchor, stretch}.margins(20).attachTo(&window);
    showWindow(window);
    const QPointer<Popover> popover = new Popover(anchor);
    Column{new SearchField("Find"), note("Nothing yet")}.margins(10).attachTo(popover);
    popover->show();

    QString folder;
    askForName(popover, {.symbol = "folder", .title = "New folder", .action = "Create"},
               [&](const QString &name) { folder = name; });
    type(" \n");
    type("Reports \n");
    EXPECT_EQ(folder, "Reports");
    ASSERT_EQ(topPopover(), popover);

    click(window.childAt(900, 600));
    EXPECT_FALSE(popover);
}

TEST(Popover, HangsFromItsAnchorOnWhicheverSideHasRoom)
{
    QWidget window;
    auto *left = new Button("Left"), *right = new Button("Right");
    Column{Row{left, stretch, right}, stretch}.margins(20).attachTo(&window);
    showWindow(window);
    for (Button *anchor : {left, right}) {
        const QPointer<Popover> popover = new Popover(anchor, 320);
        Column{note("Nothing yet")}.margins(10).attachTo(popover);
        popover->show();
        settle();
        const QRect at(anchor->mapToGlobal(QPoint()), anchor->size());
        EXPECT_GT(popover->y(), at.bottom()) << (anchor == left);
        EXPECT_LT(popover->y(), at.bottom() + 12) << (anchor == left);
        if (anchor == left)
            EXPECT_EQ(popover->x(), at.left());
        else
            EXPECT_EQ(popover->geometry().right(), at.right());
        popover->close();
        settle();
    }
}

TEST(CheckBox, AWrappingTitleRunsOntoMoreLinesAndTogglesFromAnyOfThem)
{
    QWidget window;
    auto *box = (new CheckBox("Expire now — must choose a new password at next login"))->wrapping();
    Column{box, stretch}.margins(20).attachTo(&window);
    showWindow(window);
    const int oneLine = box->height();
    window.resize(box->minimumSizeHint().width() + 40, 300);
    settle();
    EXPECT_GE(box->width(), box->minimumSizeHint().width());
    EXPECT_GT(box->height(), oneLine * 3 / 2) << "the title goes on below";
    bool on = false;
    box->onToggle([&](bool checked) { on = checked; });
    click(box, QPoint(box->width() / 2, box->height() - 4));
    EXPECT_TRUE(on);
}

/// A banner in a narrow column grows to every line of its message, whatever else shares the column.
TEST(Banner, ShowsEveryLineOfItsMessageWhenNarrow)
{
    QWidget window;
    auto *banner = new Banner(Banner::Tone::error, "Unknown column 'nope' in 'SELECT'\nStatement 2 of 2 failed");
    banner->addTrailing(iconButton("sparkles", "Fix"));
    Column{banner, grow(new QWidget)}.margins(8).attachTo(&window);
    showWindow(window, {600, 300});
    for (const int width : {600, 260, 180}) {
        window.resize(width, 300);
        settle();
        const auto *text = banner->findChild<Label *>();
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        EXPECT_GE(banner->height(), banner->heightForWidth(banner->width())) << width;
    }
}

/// A message too long for a toast is cut on a whole character, however it falls.
TEST(Toast, CutsALongMessageOnAWholeCharacter)
{
    QWidget window;
    showWindow(window, {600, 300});
    auto *toast = new ToastView(&window);
    for (const qsizetype before : {598, 599}) {
        toast->present(QString(before, u'x') + "\U0001F600\U0001F600 and more", true);
        const QString shown = toast->findChild<Label *>()->text();
        EXPECT_TRUE(shown.isValidUtf16()) << before;
        EXPECT_TRUE(shown.endsWith("…")) << before;
    }
}

TEST(FileChooser, AnswersLaterAndAddsTheSuffix)
{
    const QTemporaryDir folder;
    QWidget window;
    showWindow(window);
    QString chosen;
    FileChooser::saveFile(&window, {.title = "Export", .path = "orders.csv"},
                          [&](const QString &path) { chosen = path; });
    EXPECT_EQ(chosen, "");
    chooseFiles({folder.filePath("out")});
    EXPECT_EQ(chosen, folder.filePath("out.csv"));
}

TEST(FileChooser, StartsInTheLastFolderOfItsKindElseAtHomeNeverInTheWorkingFolder)
{
    const QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    QWidget window;
    showWindow(window);
    const auto shownDialog = [] {
        settle();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(top); dialog && dialog->isVisible())
                return dialog;
        }
        throw Error("No file dialog is open.");
    };
    const auto shownFolder = [&] { return shownDialog()->directory().absolutePath(); };
    const QTemporaryDir other;
    Files::writeAtomically(other.filePath("a.sql"), "SELECT 1");

    FileChooser::openFile(&window, {.title = "Open", .kind = "sql"}, [](const QString &) {});
    EXPECT_EQ(shownFolder(), QDir::homePath());
    chooseFiles({other.filePath("a.sql")});
    FileChooser::openFile(&window, {.title = "Open", .kind = "sql"}, [](const QString &) {});
    EXPECT_EQ(shownFolder(), QDir(other.path()).absolutePath());
    chooseFiles({other.filePath("a.sql")});

    QString saved;
    FileChooser::saveFile(&window, {.title = "Export", .path = "orders.csv", .kind = "export"},
                          [&](const QString &path) { saved = path; });
    EXPECT_EQ(shownFolder(), QDir::homePath());
    static_cast<QDialog *>(shownDialog())->accept();
    settle();
    EXPECT_EQ(saved, QDir::home().filePath("orders.csv"));
    QDir::setCurrent(QDir::homePath());
}

TEST(EndpointCard, ReportsOnlyAnotherConnection)
{
    const ConnectionProfile live{.name = "Live", .environment = ConnectionEnvironment::production};
    const ConnectionProfile local{.name = "Laptop"};
    EndpointCard card("Source", "Read from here", new Picker);
    card.setConnections({live, local});
    card.setConnectionID(local.id);
    showWindow(card);
    QList<QUuid> picked;
    QObject::connect(&card, &EndpointCard::connectionPicked, [&](const QUuid &id) { picked << id; });

    pick(find(&card, "connection"), "Laptop");
    pick(find(&card, "connection"), "Live");
    EXPECT_EQ(picked, QList{live.id});
    EXPECT_THAT(visibleText(&card), Has("PROD"));
    card.setConnectionID(QUuid::createUuid());
    EXPECT_FALSE(findVisible<EnvironmentPill>(&card));
}

QWidget *sampleTree()
{
    auto *tree = new QTreeWidget;
    tree->setHeaderLabels({"Step", "Rows"});
    tree->header()->setDefaultSectionSize(200);
    auto *root = new QTreeWidgetItem(tree, {"Nested loop", "1,200"});
    tree->setCurrentItem(new QTreeWidgetItem(root, {"orders", "1,200"}));
    (new QTreeWidgetItem(root, {"customers", "1"}))->setCheckState(0, Qt::Checked);
    tree->expandAll();
    return tree;
}

// Also the picture to look at after changing the kit.
TEST(Gallery, FitsAtEveryTextScale)
{
    auto *list = new RowList;
    list->setRows({
        {.title = "Tables", .trailing = "3", .expanded = true, .heading = true},
        {.symbol = "tablecells", .title = "customers", .trailing = "1.2K"},
        {.symbol = "tablecells", .title = "orders", .detail = "shop", .trailing = "12", .badge = Palette::accent},
        {.symbol = "cylinder", .title = "Production", .subtitle = "app@db.example.com", .trailingSymbol = "checkmark"},
        {.symbol = "eye", .title = "SELECT * FROM a WHERE b != 1", .dimmed = true, .monospaced = true},
    });
    list->setCurrentRow(2);
    auto *progress = new ProgressBar;
    progress->setFraction(0.6);
    auto *state = new StateView;
    state->showError("Can't connect", "Access denied for user 'app'@'localhost' (using password: YES)");
    state->addButton(new Button("Try Again", Role::primary));
    auto *disabled = new Button("Disabled");
    disabled->setEnabled(false);
    auto *chip = (new Button("Auto limit", Role::chip))->onToggle([](bool) {});
    chip->setChecked(true);
    auto *picker = new AppearancePicker;
    auto *more = (new Button("Export", Role::plain, "square.and.arrow.up"))->withMenu([](Menu &menu) {
        Menu::showKeys(menu.add(
                           "Copy", [] {}, "doc.on.doc"),
                       "⌘C");
        menu.addChecked("Headers", true, [] {});
        menu.addSeparator();
        menu.addSubmenu("Format").addNote("None");
    });

    Surface window;
    Row{
        Column{new SearchField("Filter"), grow(list)}.margins(8).on(Surface::Level::panel),
        grow(Column{
            new PageHeader("Transfer data", "Copy tables to another database.", "arrow.left.arrow.right"),
            Row{new Button("Run", Role::primary, "play.fill"), new Button("Cancel"),
                new Button("Drop", Role::destructive), disabled, iconButton("arrow.clockwise", "Reload"), chip,
                new Button("Filter", Role::chip, "plus"), more, stretch},
            Form{{"Name", new TextField("Production")},
                 {"Password", Row{new SecretField("Stored"), new NumberField(1, 65535), picker}},
                 {"Location",
                  Row{new EnumSegments<ConnectionLocation>, new CheckBox("Copy rows", true), new CheckBox("Keys"),
                      new Switch("Safe mode", true), new Switch("Read-only"), stretch}},
                 {"Notes", new TextArea("Anything")}},
            Row{new EnvironmentPill({.environment = ConnectionEnvironment::production, .readOnly = true}),
                new Pill("12"), new Spinner, progress},
            new Banner(Banner::Tone::error, "Nothing was saved — Duplicate entry '1' for key 'PRIMARY'"),
            grow(Row{grow(sampleTree()), grow(Column{state}.on(Surface::Level::card))}, 3),
        }
                 .spacing(12)
                 .margins(20)),
    }
        .spacing(0)
        .attachTo(&window);
    (new ToastView(&window))->present("Schema refreshed", false);
    showWindow(window, {1100, 720});

    click(more);
    snapshot(&window, "gallery");
    choose(openMenu(), {"Copy"});
    const int height = picker->height();
    Settings::shared().set(Preferences::appTextScale, 1.3);
    settle();
    picker->showPopup();
    snapshot(&window, "gallery-large");
    EXPECT_GT(picker->height(), height);
    for (const QWidget *control : window.findChildren<QAbstractButton *>()) {
        if (qobject_cast<const Button *>(control) || qobject_cast<const CheckBox *>(control)) {
            EXPECT_EQ(control->size(), control->sizeHint());
        }
    }
}

} // namespace
} // namespace tovra::test
