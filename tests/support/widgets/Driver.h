#pragma once

#include "Tovra/Kit/Kit.h"
#include "Tovra/SelfCheck/Input.h"
#include "tests/support/Test.h"

// Drives real widgets as a person would, with the input that the scripted modes use too. What cannot be found or
// done throws, which fails the test with the reason. Here are only the pieces that speak to the tests.

namespace tovra::test {

using drive::button;
using drive::choose;
using drive::chooseFiles;
using drive::click;
using drive::clickRow;
using drive::contextMenu;
using drive::cutLabels;
using drive::doubleClick;
using drive::fill;
using drive::find;
using drive::findVisible;
using drive::focused;
using drive::menuTitles;
using drive::openMenu;
using drive::pick;
using drive::press;
using drive::rowPoint;
using drive::rowTitles;
using drive::settle;
using drive::showWindow;
using drive::topPopover;
using drive::topSheet;
using drive::turnWheel;
using drive::type;
using drive::visibleText;

/// Waits until `visibleText` contains the text. Fails, rather than reads freed memory, if `root` goes meanwhile.
[[nodiscard]] testing::AssertionResult shows(const QWidget *root, const QString &text);

/// Waits for a sheet. A sheet may close, and be deleted, as soon as a press ends its work: hold it in the pointer
/// that this returns, which then turns null, and see that it is there before using it after such a press.
QPointer<Sheet> awaitSheet();
/// Closes the connection manager that a start without connections opens, when it shows.
void closeConnectionManager();

/// The buttons within `root` that the shown toast's face covers (its shadow may fall on them), by class, object and
/// accessible name; and "no toast" when none shows over `root`.
QStringList buttonsUnderToast(const QWidget *root);

/// What a widget repaints, from the moment it is made.
class Repaints : public QObject
{
public:
    explicit Repaints(QWidget &widget) { widget.installEventFilter(this); }

    QRegion painted;
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            ++count;
        }
        return false;
    }
};

/// The sizes a widget is given, from the moment it is watched.
class Resizes : public QObject
{
public:
    explicit Resizes(QWidget &widget) { widget.installEventFilter(this); }

    std::vector<QSize> given;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            given.push_back(static_cast<QResizeEvent *>(event)->size());
        return false;
    }
};

/// That what `repaints` saw painted lies within `allowed` (none: that nothing was), else where it went beyond.
[[nodiscard]] testing::AssertionResult paintedWithin(const Repaints &repaints, const QRegion &allowed = {});

/// Whether the window on the screen shows what drawing it afresh would: a change left nothing undrawn.
[[nodiscard]] testing::AssertionResult showsAsDrawnAfresh(QWidget *window);

/// When TOVRA_SHOTS names a folder, writes "<name>-light.png", "-dark" and "-black" there: the widget's window with
/// its sheets, popovers and menus, and "<name>-cut.txt" with any `cutLabels`. QT_SCALE_FACTOR=2 doubles the pixel
/// density; TOVRA_SMALL makes every `AppWindow` the smallest, with the largest text.
void snapshot(QWidget *widget, const QString &name);

} // namespace tovra::test
