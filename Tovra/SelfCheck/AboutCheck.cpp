#include "Tovra/Model/AppEvents.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"

namespace tovra::UITest {

std::optional<int> about(AppModel &)
{
    if (!qEnvironmentVariableIsSet("TOVRA_UITEST_OUT"))
        return 1;
    const QString folder = qEnvironmentVariable("TOVRA_UITEST_OUT");
    pause(1.5);
    emit AppEvents::shared().openAbout();
    awaitState([] { return windowNamed("About Tovra") != nullptr; });
    pause(1.5);
    QWidget *window = windowNamed("About Tovra");
    if (!window)
        return 0;
    QDir().mkpath(folder);
    window->grab().save(folder + "/about.png", "PNG");
    return 0;
}

} // namespace tovra::UITest
