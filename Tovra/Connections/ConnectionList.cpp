#include "Tovra/Connections/ConnectionList.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Connections/ProjectMenu.h"
#include "Tovra/Kit/Kit.h"

namespace tovra {

namespace {

ListRow managedRow(const ConnectionProfile &profile, bool isSaved)
{
    ListRow row = connectionRow(profile);
    row.dimmed = !profile.enabled;
    if (!isSaved && profile.name.isEmpty())
        row.title = "New connection";
    if (!isSaved || !profile.enabled) {
        row.trailing = isSaved ? "Inactive" : "Unsaved";
        row.badge = {};
    }
    return row;
}

} // namespace

ConnectionList::ConnectionList(AppModel &app)
    : Surface(Level::panel), m_app(app), m_list(named(new RowList, "connections", "Connections")),
      m_duplicate(iconButton("plus.square.on.square", "Duplicate")), m_delete(iconButton("trash", "Delete"))
{
    Button *add = iconButton("plus", "New Connection")->onClick([this] { emit addRequested(std::nullopt); });
    Column{
        Row{new Label("Connections", TextStyle::headline), stretch, add}.margins(14, 12, 8, 4),
        grow(m_list),
        new Hairline,
        footer(),
    }
        .spacing(0)
        .attachTo(this);
    setFocusProxy(m_list);

    // Queued, because the answer replaces the rows under the view that is still handling the click.
    connect(m_list, &RowList::currentRowChanged, this, [this](int index) {
        QTimer::singleShot(0, this, [this, id = *m_entries[size_t(index)].connection] { emit selectRequested(id); });
    });
    connect(m_list, &RowList::doubleChosen, this,
            [this](int index) { emit openRequested(*m_entries[size_t(index)].connection); });
    connect(m_list, &RowList::chosen, this, [this](int index) {
        if (const auto project = m_entries[size_t(index)].project)
            FoldedProjects::toggle(*project);
    });
    addFocusShortcut(m_list, "↩", [this] { emit openRequested(m_current.id); });
    setContextMenu(m_list, [this](Menu &menu, const QPoint &point) {
        const int index = m_list->rowAt(point);
        fillContextMenu(menu, index < 0 ? Entry() : m_entries[size_t(index)]);
    });

    connect(&app, &AppModel::connectionsChanged, this, &ConnectionList::refresh);
    connect(&app, &AppModel::projectsChanged, this, &ConnectionList::refresh);
    Settings::shared().watch(FoldedProjects::key, this, [this] { refresh(); });
}

QWidget *ConnectionList::footer()
{
    auto *projects = (new Button("Projects", Button::Role::plain, "folder"))->withMenu([this](Menu &menu) {
        menu.add("New Project…", [this] { askForNewProject(this, m_app); });
        menu.addSeparator();
        for (const ConnectionProject &project : m_app.projects())
            addProjectCommands(menu.addSubmenu(project.name), this, m_app, project);
    });
    m_duplicate->onClick([this] { emit duplicateRequested(m_current.id); });
    m_delete->onClick([this] { emit deleteRequested(m_current.id); });
    return Row{projects, stretch, m_duplicate, m_delete}.spacing(2).margins(8, 12).widget();
}

void ConnectionList::setCurrent(const ConnectionProfile &profile)
{
    m_current = profile;
    refresh();
}

void ConnectionList::refresh()
{
    const bool isSaved = m_app.connection(m_current.id).has_value();
    std::vector<ConnectionProfile> connections = m_app.connections();
    if (!isSaved)
        connections.push_back(m_current);

    std::vector<ListRow> rows;
    m_entries.clear();
    for (const ConnectionProject::Group &group : ConnectionProject::grouped(connections, m_app.projects())) {
        const bool folded = group.project && FoldedProjects::contains(*group.project);
        if (!m_app.projects().empty()) {
            ListRow &heading = rows.emplace_back(groupHeading(group));
            heading.trailing = QString::number(group.connections.size());
            heading.expanded = group.project ? std::optional(!folded) : std::nullopt;
            m_entries.push_back({.project = group.project});
        }
        for (const ConnectionProfile &profile : folded ? std::vector<ConnectionProfile>() : group.connections) {
            rows.push_back(managedRow(profile, isSaved || profile.id != m_current.id));
            m_entries.push_back({.connection = profile.id});
        }
    }

    m_list->setRows(std::move(rows));
    const auto current = std::ranges::find(m_entries, std::optional(m_current.id), &Entry::connection);
    m_list->setCurrentRow(current == m_entries.end() ? -1 : int(current - m_entries.begin()));
    m_duplicate->setEnabled(isSaved);
    m_delete->setEnabled(isSaved);
}

void ConnectionList::fillContextMenu(Menu &menu, const Entry &entry)
{
    const auto profile = entry.connection ? m_app.connection(*entry.connection) : std::nullopt;
    if (!profile) {
        const auto project = entry.project ? std::optional(entry.project->id) : std::nullopt;
        menu.add("New Connection", [this, project] { emit addRequested(project); });
        if (entry.project)
            addProjectCommands(menu, this, m_app, *entry.project);
        else
            menu.add("New Project…", [this] { askForNewProject(this, m_app); });
        return;
    }
    if (profile->enabled)
        menu.add("Connect", [this, id = profile->id] { emit openRequested(id); });
    menu.add("Duplicate", [this, id = profile->id] { emit duplicateRequested(id); });
    addMoveToProject(menu, this, m_app, *profile);
    menu.add(profile->enabled ? "Make Inactive" : "Make Active",
             [this, profile] { m_app.setEnabled(*profile, !profile->enabled); });
    menu.addSeparator();
    menu.add("Delete…", [this, id = profile->id] { emit deleteRequested(id); });
}

} // namespace tovra
