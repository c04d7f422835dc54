#include "Tovra/Connections/ConnectionManager.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

std::optional<int> manager(AppModel &app)
{
    openFirstProfile(app, 2.5);
    const QString folder = outputFolder();
    emit app.connectionManagerRequested();
    awaitState([] { return qobject_cast<ConnectionManager *>(drive::topSheet()) != nullptr; });
    pause(1.5);
    Snapshots::capture("manager", folder);
    return 0;
}

} // namespace tovra::UITest
