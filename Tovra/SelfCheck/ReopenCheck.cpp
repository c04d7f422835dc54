#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"

namespace tovra::UITest {

namespace {

/// The main windows that show: visible and not minimised.
QList<QWidget *> mainWindows()
{
    QList<QWidget *> windows = drive::windowsInOrder();
    windows.removeIf(
        [](const QWidget *window) { return !window->inherits("tovra::MainWindow") || window->isMinimized(); });
    return windows;
}

QString count()
{
    return QString::number(mainWindows().size());
}

} // namespace

std::optional<int> reopen(AppModel &)
{
    pause(2.0);
    log("before close: visible main windows = " + count());
    // Here closing the main window ends the application; hidden, it is what is left once a window is closed on a
    // platform where the application stays.
    if (QWidget *window = mainWindows().value(0))
        window->hide();
    pause(1.0);
    log("after close: visible main windows = " + count());
    // Another launch of the program hands over to this one, which shows its window again.
    awaitState([] { return !mainWindows().isEmpty(); });
    pause(0.5);
    log("after reopen: visible main windows = " + count());
    return 0;
}

} // namespace tovra::UITest
