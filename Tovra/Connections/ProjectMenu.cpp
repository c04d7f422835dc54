#include "Tovra/Connections/ProjectMenu.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Kit/Kit.h"

namespace tovra {

void askForNewProject(QWidget *owner, AppModel &app, std::optional<QUuid> member)
{
    const NameRequest request{.symbol = "folder.badge.plus",
                              .title = "New project",
                              .message = "A project keeps related connections together.",
                              .placeholder = "Project name",
                              .action = "Create"};
    askForName(owner, request, [&app, member](const QString &name) {
        const ConnectionProject project = app.addProject(name);
        if (member)
            app.setProject(*member, project.id);
    });
}

void addProjectCommands(Menu &menu, QWidget *owner, AppModel &app, const ConnectionProject &project)
{
    menu.add("Rename…", [owner, &app, project] {
        askForName(owner, {.symbol = "folder", .title = "Rename project", .name = project.name, .action = "Rename"},
                   [&app, project](const QString &name) {
                       app.save(ConnectionProject{project.id, name, project.color});
                   });
    });

    Menu &colors = menu.addSubmenu("Colour");
    for (const ColorTag tag : allCases<ColorTag>()) {
        const ConnectionProject recoloured{project.id, project.name, tag};
        colors.addChecked(label(tag), tag == project.color, [&app, recoloured] { app.save(recoloured); })
            ->setIcon(Symbols::icon("circle.fill", Palette::ink(tag)));
    }

    menu.add(FoldedProjects::contains(project) ? "Expand" : "Collapse", [project] { FoldedProjects::toggle(project); });
    menu.addSeparator();
    menu.add("Delete Project…", [owner, &app, project] {
        const Confirmation question{.title = "Delete the project “" + project.name + "”?",
                                    .message = "Its connections stay, without a project.",
                                    .action = "Delete"};
        confirm(owner, question, [&app, project] { app.deleteProject(project); });
    });
}

void addMoveToProject(Menu &menu, QWidget *owner, AppModel &app, const ConnectionProfile &profile)
{
    Menu &projects = menu.addSubmenu("Move to Project");
    const auto offer = [&](const UIText &title, std::optional<QUuid> project) {
        projects.addChecked(title, profile.projectID == project,
                            [&app, id = profile.id, project] { app.setProject(id, project); });
    };
    for (const ConnectionProject &project : app.projects())
        offer(project.name, project.id);
    offer("No project", std::nullopt);
    projects.addSeparator();
    projects.add("New Project…", [owner, &app, id = profile.id] { askForNewProject(owner, app, id); });
}

} // namespace tovra
