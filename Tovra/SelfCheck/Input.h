#pragma once

#include "TovraCore/Base/Error.h"

#include <QWidget>

#include <chrono>

class QAbstractButton;
class QMenu;

namespace tovra {
class Popover;
class RowList;
class Sheet;
} // namespace tovra

/// Drives the running interface as a user would: through the windows, so that shortcuts, focus and modality apply.
/// Shared by the scripted modes and the widget tests. Main thread only. Whatever is missing throws an `Error`.
namespace tovra::drive {

/// Shows the widget as the active window.
void showWindow(QWidget &widget, QSize size = {1280, 800});
/// Delivers what is pending: layouts, queued signals, deletions.
void settle();
/// Lets the interface run for that long.
void wait(std::chrono::milliseconds duration);
/// Lets the interface run until the condition holds, and tells whether it did before the deadline.
[[nodiscard]] bool waitFor(const std::function<bool()> &condition,
                           std::chrono::milliseconds deadline = std::chrono::seconds(20));

/// The visible top-level windows, in the order in which they were first shown.
QList<QWidget *> windowsInOrder();
/// The first visible window taller than 200 pixels, or null.
QWidget *mainWindow();

/// The visible widget of that type and object name under `root`, or null. Without a name, the first of the type.
template <class Widget = QWidget>
Widget *findVisible(const QWidget *root, const QString &name = {})
{
    settle();
    for (QWidget *widget : root->findChildren<QWidget *>(name)) {
        if (auto *found = dynamic_cast<Widget *>(widget); found && widget->isVisible())
            return found;
    }
    return nullptr;
}

/// The same, but it must be there.
template <class Widget = QWidget>
Widget *find(const QWidget *root, const QString &name = {})
{
    if (auto *found = findVisible<Widget>(root, name))
        return found;
    throw Error("No visible widget is named '" + name + "' (" + typeid(Widget).name() + ").");
}

/// The visible button or check box with that title, object name or accessible name.
QAbstractButton *button(const QWidget *root, const QString &title);
/// The texts of the visible labels, buttons, pills and `RowList` rows under `root`, one to a line.
QString visibleText(const QWidget *root);
QStringList rowTitles(const RowList *list);
/// The texts of visible labels under `root` that are cut: narrower than their text, unless they give way with their
/// whole text in a tooltip, or, for those that wrap, lower than their lines.
QStringList cutLabels(const QWidget *root);

/// A point of `{}` is the widget's middle, or a check box's box.
void click(QWidget *widget, QPoint point = {}, Qt::KeyboardModifiers modifiers = {});
void click(const QWidget *root, const QString &buttonTitle);
void doubleClick(QWidget *widget, QPoint point = {});
/// Turns the mouse wheel over the widget's middle by `notches` (positive: away from the user), as the window
/// system delivers it: to what lies under the pointer, and on to what holds it while that ignores it.
void turnWheel(QWidget *widget, int notches);
/// The middle of the row with that title, in the viewport, after scrolling to it.
QPoint rowPoint(RowList *list, const QString &title);
void clickRow(RowList *list, const QString &title, Qt::KeyboardModifiers modifiers = {});
/// Chooses an item of a drop-down list or a segmented control.
void pick(QWidget *control, const QString &item);

/// The widget that keys go to.
QWidget *focused();
/// Presses keys such as "⌘S", "↩", "Down" or "Esc", as the keyboard would: shortcuts see them first.
void press(const char *glyphs);
/// Types into whatever has the focus. A line feed is Return.
void type(const QString &text);
/// Focuses the field and types over what it holds.
void fill(QWidget *field, const QString &text);

/// The frontmost sheet or popover, or null.
Sheet *topSheet();
Popover *topPopover();

/// Right-clicks (in the viewport, if the widget scrolls). Null when no menu opens.
QMenu *contextMenu(QWidget *widget, QPoint point = {});
/// The menu that is open, or null.
QMenu *openMenu();
/// The titles of a menu's items; "-" for a separator.
QStringList menuTitles(const QMenu *menu);
/// Chooses an item, through its submenus, of an open menu or of a window's menu bar: {"File", "Close Tab"}.
void choose(QWidget *menuOrWindow, const QStringList &path);

/// Answers the file dialog that is open.
void chooseFiles(const QStringList &paths);

} // namespace tovra::drive
