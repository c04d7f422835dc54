#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

std::optional<int> envTint(AppModel &app)
{
    const QString folder = outputFolder();
    const std::vector<ConnectionProfile> profiles = app.connections();
    for (size_t index = 0; index < std::min<size_t>(profiles.size(), 3); ++index) {
        app.open(profiles[index]);
        awaitState([&] {
            const ConnectionSession *session = app.activeSession();
            return session && session->profile().id == profiles[index].id
                   && session->state() != ConnectionSession::State::connecting;
        });
        pause(1.5);
        Snapshots::capture("env-" + QString::number(index), folder);
    }
    return 0;
}

} // namespace tovra::UITest
