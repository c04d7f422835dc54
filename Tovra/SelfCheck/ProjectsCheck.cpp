#include "Tovra/Connections/ConnectionManager.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Base/Text.h"

namespace tovra::UITest {

namespace {

QStringList groupsText(const AppModel &app)
{
    QStringList groups;
    for (const ConnectionProject::Group &group : ConnectionProject::grouped(app.connections(), app.projects())) {
        QStringList names;
        for (const ConnectionProfile &profile : group.connections)
            names << profile.name;
        groups << (group.project ? group.project->name : QString("none")) + ": " + list(names);
    }
    return groups;
}

} // namespace

std::optional<int> projects(AppModel &app)
{
    const QString folder = outputFolder();
    if (app.projects().size() < 2) {
        log("fewer than two projects");
        return 1;
    }
    pause(1.5);
    QStringList names;
    for (const ConnectionProject &project : app.projects())
        names << project.name;
    log("active=" + (app.activeConnectionID() ? uuidText(*app.activeConnectionID()) : QString("none"))
        + " projects=" + list(names));
    Snapshots::capture("1-welcome", folder);

    emit app.connectionManagerRequested();
    awaitState([] { return qobject_cast<ConnectionManager *>(drive::topSheet()) != nullptr; });
    pause(1.2);
    Snapshots::capture("2-manager", folder);

    const auto &profiles = app.connections();
    if (const auto scratch = std::ranges::find(profiles, QString("Scratch"), &ConnectionProfile::name);
        scratch != profiles.end())
        app.setProject(scratch->id, app.projects()[1].id);
    const ConnectionProject clients = app.addProject("Clients", ColorTag::teal);
    log("grouped: " + list(groupsText(app)));
    app.deleteProject(clients);
    pause(0.8);
    Snapshots::capture("3-moved", folder);
    return 0;
}

} // namespace tovra::UITest
