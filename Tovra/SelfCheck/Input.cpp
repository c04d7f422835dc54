#include "Tovra/SelfCheck/Input.h"

#include "Tovra/Kit/Kit.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QMenuBar>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QtTest/qtestspontaneevent.h>

namespace tovra::drive {

QList<QWidget *> windowsInOrder()
{
    settle();
    QList<QWidget *> windows = QApplication::topLevelWidgets();
    windows.removeIf([](QWidget *window) { return !window->isVisible() || window->windowType() == Qt::ToolTip; });
    // Window ids count up in the order in which windows were first shown.
    std::ranges::sort(windows, {}, &QWidget::winId);
    return windows;
}

namespace {

template <class Value>
Value *required(Value *value, const QString &what)
{
    return value ? value : throw Error("There is no " + what + '.');
}

template <class Window>
Window *frontmost()
{
    Window *front = nullptr;
    for (QWidget *window : windowsInOrder()) {
        if (auto *candidate = qobject_cast<Window *>(window))
            front = candidate;
    }
    return front;
}

QString titleOf(const QAction *item)
{
    static const QRegularExpression mnemonic("&(.)");
    return item->text().section('\t', 0, 0).replace(mnemonic, "\\1");
}

QWidget *mouseTarget(QWidget *widget)
{
    const auto *area = qobject_cast<QAbstractScrollArea *>(widget);
    return area ? area->viewport() : widget;
}

QPoint orMiddle(const QWidget *widget, QPoint point)
{
    if (!point.isNull())
        return point;
    return qobject_cast<const QCheckBox *>(widget) ? QPoint(6, widget->height() / 2) : widget->rect().center();
}

/// The platform activates each window that opens, but none when one closes.
void activateFrontWindow()
{
    const QList<QWidget *> windows = windowsInOrder();
    if (windows.isEmpty() || QApplication::activePopupWidget() || QApplication::activeWindow() == windows.last())
        return;
    windows.last()->activateWindow();
    settle();
}

} // namespace

void showWindow(QWidget &widget, QSize size)
{
    widget.setGeometry({{40, 40}, size});
    widget.show();
    widget.activateWindow();
    settle();
}

void wait(std::chrono::milliseconds duration)
{
    QTest::qWait(int(duration.count()));
    settle();
}

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline)
{
    return QTest::qWaitFor(condition, int(deadline.count()));
}

QWidget *mainWindow()
{
    for (QWidget *window : windowsInOrder()) {
        if (window->frameGeometry().height() > 200)
            return window;
    }
    return nullptr;
}

void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QAbstractButton *button(const QWidget *root, const QString &title)
{
    settle();
    for (auto *candidate : root->findChildren<QAbstractButton *>()) {
        const bool matches = candidate->text() == plainTitle(title) || candidate->objectName() == title
                             || candidate->accessibleName() == title;
        if (matches && candidate->isVisible())
            return candidate;
    }
    throw Error("There is no button '" + title + "' among:\n" + visibleText(root));
}

QString visibleText(const QWidget *root)
{
    QStringList texts;
    for (const QWidget *widget : root->findChildren<QWidget *>()) {
        if (!widget->isVisible() || qobject_cast<const QLineEdit *>(widget))
            continue;
        if (const auto *list = qobject_cast<const RowList *>(widget))
            texts << rowTitles(list);
        else if (const QString text = widget->property("text").toString(); !text.isEmpty())
            texts << text;
    }
    return texts.join('\n');
}

QStringList rowTitles(const RowList *list)
{
    QStringList titles;
    for (int index = 0; index < list->count(); ++index)
        titles << list->row(index).title;
    return titles;
}

void click(QWidget *widget, QPoint point, Qt::KeyboardModifiers modifiers)
{
    activateFrontWindow();
    QWidget *target = mouseTarget(widget);
    QTest::mouseClick(target, Qt::LeftButton, modifiers, orMiddle(target, point));
    settle();
}

void click(const QWidget *root, const QString &buttonTitle)
{
    QAbstractButton *found = button(root, buttonTitle);
    if (!found->isEnabled())
        throw Error("The button '" + buttonTitle + "' is disabled.");
    click(found);
}

void turnWheel(QWidget *widget, int notches)
{
    activateFrontWindow();
    QWidget *target = mouseTarget(widget);
    QPoint point = orMiddle(target, {});
    if (QWidget *under = target->childAt(point)) {
        point = under->mapFrom(target, point);
        target = under;
    }
    QWheelEvent event(QPointF(point), QPointF(target->mapToGlobal(point)), {},
                      {0, notches * QWheelEvent::DefaultDeltasPerStep}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // Qt hands a wheel on to the widgets around only when it comes from the window system.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::instance()->notify(target, &event);
    settle();
}

void doubleClick(QWidget *widget, QPoint point)
{
    QWidget *target = mouseTarget(widget);
    const QPointer<QWidget> alive = target;
    point = orMiddle(target, point);
    click(widget, point);
    if (alive)
        QTest::mouseDClick(target, Qt::LeftButton, {}, point);
    if (alive)
        QTest::mouseRelease(target, Qt::LeftButton, {}, point);
    settle();
}

namespace {

/// Whether the label's longest word, where no line may end, is wider than the room it has for its text.
bool overruns(const QLabel *label)
{
    const QString &text = label->text();
    QTextBoundaryFinder ends(QTextBoundaryFinder::Line, text);
    for (qsizetype from = 0, to = ends.toNextBoundary(); to > 0; from = to, to = ends.toNextBoundary()) {
        const QString word = text.sliced(from, to - from).trimmed();
        if (label->fontMetrics().horizontalAdvance(word) > label->contentsRect().width())
            return true;
    }
    return false;
}

} // namespace

QStringList cutLabels(const QWidget *root)
{
    settle();
    QStringList cut;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        const auto *ours = dynamic_cast<const Label *>(label);
        if (!label->isVisible() || label->text().isEmpty() || dynamic_cast<const Hint *>(label)
            || (ours && ours->isEliding()) || label->visibleRegion().isEmpty())
            continue;
        // A text that wraps is cut when it is given fewer lines than it takes at its width, or when it has a word
        // wider than the label that runs past its edge, unbroken.
        if (label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                    || (!(ours && ours->breaksLongWords()) && overruns(label))
                              : label->sizeHint().width() > label->width() + 1)
            cut << label->text();
    }
    // A cut button tells its title in its tooltip, unless it has a tooltip of its own that leaves the title out.
    for (const Button *button : root->findChildren<Button *>()) {
        if (button->isVisible() && !button->visibleRegion().isEmpty()
            && button->sizeHint().width() > button->width() + 2 && !button->toolTip().isEmpty()
            && !button->toolTip().contains(button->title()))
            cut << button->title() + " (" + QString::number(button->width()) + " of "
                       + QString::number(button->sizeHint().width()) + ')';
    }
    return cut;
}

QPoint rowPoint(RowList *list, const QString &title)
{
    settle();
    const QModelIndex index = list->model()->index(int(rowTitles(list).indexOf(title)), 0);
    if (!index.isValid())
        throw Error("There is no row '" + title + "' among: " + rowTitles(list).join(", "));
    list->scrollTo(index);
    return list->visualRect(index).center();
}

void clickRow(RowList *list, const QString &title, Qt::KeyboardModifiers modifiers)
{
    click(list, rowPoint(list, title), modifiers);
}

void pick(QWidget *control, const QString &item)
{
    auto *segments = qobject_cast<SegmentedControl *>(control);
    auto *picker = qobject_cast<QComboBox *>(control);
    const int index = segments ? int(segments->items().indexOf(item)) : required(picker, "picker")->findText(item);
    if (index < 0)
        throw Error("There is no item '" + item + "'.");
    if (segments)
        return click(segments, segments->segmentRect(index).center());

    picker->showPopup();
    picker->view()->setCurrentIndex(picker->model()->index(index, 0));
    QTest::keyClick(picker->view(), Qt::Key_Return);
    activateFrontWindow();
}

QWidget *focused()
{
    activateFrontWindow();
    QWidget *window =
        QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeWindow();
    return required(window, "active window")->focusWidget() ? window->focusWidget() : window;
}

void press(const char *glyphs)
{
    const QKeyCombination keys = keySequences(glyphs).first()[0];
    if (keys.key() == Qt::Key_unknown)
        throw Error(QString("There is no key '%1'.").arg(glyphs));
    const bool types = keys.key() == Qt::Key_Return || keys.key() == Qt::Key_Space || keys.key() == Qt::Key_Tab;
    const QString text = types ? QString(QChar(QTest::keyToAscii(keys.key()))) : QString();
    QTest::sendKeyEvent(QTest::Click, focused(), keys.key(), text, keys.keyboardModifiers());
    settle();
}

void type(const QString &text)
{
    for (const char32_t character : text.toUcs4()) {
        const bool printable = character >= ' ' && character < 127;
        if (character == '\n')
            press("↩");
        else
            QTest::sendKeyEvent(QTest::Click, focused(),
                                printable ? QTest::asciiToKey(char(character)) : Qt::Key_unknown,
                                QString::fromUcs4(&character, 1), {});
    }
    settle();
}

void fill(QWidget *field, const QString &text)
{
    activateFrontWindow();
    field->setFocus();
    press("⌘A");
    text.isEmpty() ? press("Backspace") : type(text);
}

Sheet *topSheet()
{
    return frontmost<Sheet>();
}

Popover *topPopover()
{
    return frontmost<Popover>();
}

QMenu *contextMenu(QWidget *widget, QPoint point)
{
    const QPointer<QWidget> target = mouseTarget(widget);
    point = orMiddle(target, point);
    QTest::mouseClick(target, Qt::RightButton, {}, point);
    QContextMenuEvent event(QContextMenuEvent::Mouse, point, target->mapToGlobal(point));
    QApplication::sendEvent(target, &event);
    return openMenu();
}

QMenu *openMenu()
{
    return frontmost<QMenu>();
}

QStringList menuTitles(const QMenu *menu)
{
    QStringList titles;
    for (const QAction *item : required(menu, "menu")->actions())
        titles << (item->isSeparator() ? "-" : titleOf(item));
    return titles;
}

void choose(QWidget *menuOrWindow, const QStringList &path)
{
    auto *menu = qobject_cast<QMenu *>(required(menuOrWindow, "menu"));
    const QWidget *level = menu ? static_cast<QWidget *>(menu) : menuOrWindow->findChild<QMenuBar *>();
    QAction *item = nullptr;
    for (const QString &title : path) {
        const QList<QAction *> items = required(level, "menu with '" + title + "'")->actions();
        const auto found = std::ranges::find(items, title, titleOf);
        item =
            required(found != items.end() && (*found)->isEnabled() ? *found : nullptr, "enabled item '" + title + "'");
        level = item->menu();
        if (level)
            emit item->menu()->aboutToShow();
    }
    if (menu)
        menu->hide();
    item->trigger();
    settle();
}

void chooseFiles(const QStringList &paths)
{
    QFileDialog *dialog = required(frontmost<QFileDialog>(), "file dialog");
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    find<QLineEdit>(dialog, "fileNameEdit")->setText(paths.size() == 1 ? paths[0] : '"' + paths.join("\" \"") + '"');
    static_cast<QDialog *>(dialog)->accept();
    settle();
}

} // namespace tovra::drive
