#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Kit/Theme.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Platform/Settings.h"

namespace tovra::UITest {

namespace {

/// A strip of pills for made-up connections: local and online, each environment, and a read-only one.
QWidget *pillsWindow()
{
    const auto profile = [](const char *host, ConnectionEnvironment environment, bool readOnly) {
        ConnectionProfile made;
        made.host = host;
        made.user = "root";
        made.environment = environment;
        made.readOnly = readOnly;
        return made;
    };
    const ConnectionProfile profiles[] = {
        profile("127.0.0.1", ConnectionEnvironment::none, false),
        profile("db.example.com", ConnectionEnvironment::none, false),
        profile("db.example.com", ConnectionEnvironment::production, false),
        profile("127.0.0.1", ConnectionEnvironment::development, false),
        profile("db.example.com", ConnectionEnvironment::staging, true),
    };
    Row wide, compact;
    for (const ConnectionProfile &each : profiles) {
        wide.add(new EnvironmentPill(each, false));
        compact.add(new EnvironmentPill(each, true));
    }
    wide.add(stretch);
    compact.add(stretch);
    Surface *strip = Column{wide, compact, stretch}.spacing(10).margins(14).on(Surface::Level::base);
    strip->setWindowTitle("Pills test");
    strip->resize(760, 90);
    return strip;
}

} // namespace

std::optional<int> chrome(AppModel &)
{
    const QString folder = outputFolder();
    requiredMainWindow();
    const auto shoot = [&](QWidget *shown, const QString &what, const QString &name) {
        if (!shown || !shown->isVisible()) {
            QStringList titles;
            for (QWidget *each : Snapshots::windowList())
                titles << each->windowTitle();
            log("no window " + what + ": " + list(titles));
            return;
        }
        shown->grab().save(folder + '/' + name + ".png", "PNG");
    };
    for (const char *appearance : {"black", "light"}) {
        Settings::shared().set(Preferences::appearance, QString(appearance));
        Theme::shared().apply();
        pause(1.0);
        // The About and Settings windows are sheets of the main window, so they are shown one after the other.
        emit AppEvents::shared().openAbout();
        pause(1.5);
        Sheet *about = drive::topSheet();
        shoot(about, "About", QString("about-") + appearance);
        if (about)
            about->close();
        pause(0.3);
        emit AppEvents::shared().openSettings();
        pause(1.5);
        Sheet *settings = drive::topSheet();
        shoot(settings, "Settings", QString("settings-") + appearance);
        if (settings)
            settings->close();
        pause(0.3);
        std::unique_ptr<QWidget> pills(pillsWindow());
        pills->show();
        pause(1.0);
        shoot(pills.get(), "Pills test", QString("pills-") + appearance);
    }
    return 0;
}

} // namespace tovra::UITest
