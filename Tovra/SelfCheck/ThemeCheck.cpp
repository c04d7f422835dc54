#include "Tovra/Kit/Theme.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Platform/Settings.h"

namespace tovra::UITest {

// The appearance and the rail's width go back to what they were when the application ends, as every store that a
// scripted mode changes does.
std::optional<int> themeAndRail(AppModel &app)
{
    const QString folder = beginScenario(app);
    if (ConnectionSession *session = app.activeSession())
        session->open(WorkspaceTab::table("shop", "customers"), false);

    const char *appearances[] = {"light", "dark", "black", "light"};
    for (int index = 0; index < 4; ++index) {
        Settings::shared().set(Preferences::appearance, QString(appearances[index]));
        pause(1.2);
        QWidget *window = drive::mainWindow();
        const QString brightness =
            window ? QString::asprintf("%.2f", window->palette().color(QPalette::Window).toRgb().valueF())
                   : QString("?");
        log(QString("theme ") + appearances[index] + ": appearance=" + (Palette::isDarkNow() ? "dark" : "light")
            + " windowBG=" + brightness);
        Snapshots::capture(QString("theme-%1-%2").arg(index).arg(appearances[index]), folder);
    }
    for (const bool expanded : {true, false}) {
        Settings::shared().set(Preferences::railExpanded, expanded);
        pause(0.8);
        Snapshots::capture(expanded ? "rail-0-expanded" : "rail-1-collapsed", folder);
    }
    return 0;
}

} // namespace tovra::UITest
