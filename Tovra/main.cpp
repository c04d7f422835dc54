#include "Tovra/Kit/Symbols.h"
#include "Tovra/Kit/Theme.h"
#include "Tovra/SelfCheck/ScriptedModes.h"
#include "Tovra/Workspace/MainWindow.h"
#include "TovraCore/Backup/LegacyMigration.h"
#include "TovraCore/Base/Version.h"
#include "TovraCore/Platform/Memory.h"
#include "TovraCore/Platform/Notifier.h"
#include "TovraCore/Platform/SingleInstance.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <sys/eventfd.h>

namespace {

using namespace tovra;

/// Whether the program was started only to post a notification, which needs no display.
bool postedNotification(int argc, char **argv)
{
    if (std::none_of(argv, argv + argc, [](const char *argument) { return qstrcmp(argument, Notifier::flag) == 0; }))
        return false;
    const QCoreApplication application(argc, argv);
    return Notifier::handleLaunchArguments(QCoreApplication::arguments());
}

/// Unlike `quit()`, no open sheet can refuse this.
void leaveEventLoop()
{
    QCoreApplication::exit(0);
}

/// The first such signal ends the application in good order, and a second at once.
void quitOnSignals()
{
    static const int wakeUp = eventfd(0, EFD_CLOEXEC);
    struct sigaction action = {};
    action.sa_handler = [](int) { eventfd_write(wakeUp, 1); };
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    QObject::connect(new QSocketNotifier(wakeUp, QSocketNotifier::Read, qApp), &QSocketNotifier::activated,
                     leaveEventLoop);
}

/// Brings the window back, in front, as a later launch asks.
void raise(QWidget &window)
{
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

/// Returns the exit status.
int runWindow(AppModel &app)
{
    MainWindow window(app);
    QObject::connect(&window, &MainWindow::closed, leaveEventLoop);
    const SingleInstance instance;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, [&window] { raise(window); });
    window.start(!ScriptedModes::requested());
    if (ScriptedModes::requested()) {
        QTimer::singleShot(0, &window, [&app] {
            if (const std::optional<int> status = ScriptedModes::run(app))
                QCoreApplication::exit(*status);
        });
    }
    const int status = QApplication::exec();
    window.keepPlace();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    Memory::useAllocationPolicy();
    if (postedNotification(argc, argv))
        return 0;

    const QApplication application(argc, argv);
    QApplication::setApplicationName("Tovra");
    QApplication::setApplicationVersion(productVersion());
    QApplication::setDesktopFileName("app.tovra");
    // Qt spreads a large fill or image conversion over its global pool, which would keep a thread for every core,
    // each with its stack and its own allocator arena, for fills that two threads finish as soon.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    quitOnSignals();

    if (ScriptedModes::requested()) {
        if (const std::optional<int> status = ScriptedModes::refuse())
            return *status;
        ScriptedModes::keepStores();
    } else if (SingleInstance::handOver()) {
        return 0;
    }
    if (!ScriptedModes::requested())
        LegacyMigration::runIfNeeded(AppModel::cliPath());
    Theme::install();
    QApplication::setWindowIcon(Symbols::appIcon());

    AppModel app;
    if (!ScriptedModes::requested())
        app.takeOverOldSecrets();
    const int status = runWindow(app);
    const bool ended = app.shutDown();
    ScriptedModes::putStoresBack();
    if (!ended)
        std::_Exit(status);
    return status;
}
