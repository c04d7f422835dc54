#include "Tovra/Library/SavedQueriesList.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Library/FolderNameSheet.h"
#include "Tovra/Library/SaveQuerySheet.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/RecordList.h"
#include "TovraCore/Store/QueryLibrary.h"

#include <QClipboard>

namespace tovra {

namespace {

/// One path to a line.
constexpr SettingKey<QString> collapsedPaths{"library.collapsed"};

QStringList collapsedFolders()
{
    return Settings::shared().get(collapsedPaths).split(u'\n', Qt::SkipEmptyParts);
}

bool matches(const Snippet &snippet, const QString &search)
{
    return std::ranges::any_of(std::array{snippet.name, snippet.sql, snippet.folder},
                               [&](const QString &text) { return text.contains(search, Qt::CaseInsensitive); });
}

} // namespace

struct SavedQueriesList::Tree
{
    std::vector<Snippet> queries; ///< this connection's, by name
    QStringList folders;
    QStringList collapsed;
};

SavedQueriesList::SavedQueriesList(AppModel &app, const QueryDocument &document, LibraryActions actions)
    : m_app(app), m_profile(document.session().profile()), m_actions(std::move(actions)),
      m_search(named(new SearchField("Search saved queries"), "search")),
      m_list(named(new LibraryList, "savedQueries", "Saved queries")), m_empty(new StateView)
{
    auto *saveCurrent = (new Button("Save Current", Button::Role::secondary, "square.and.arrow.down"))
                            ->tip("Save the editor's query (⇧⌘S)")
                            ->onClick(m_actions.saveCurrent);
    auto *hint = new Label("Double-click to insert · ▶ runs · drag onto a folder to move", TextStyle::caption,
                           Palette::tertiary);
    Column{
        Row{grow(m_search), iconButton("folder.badge.plus", "New folder")->onClick([this] { createFolder({}); }),
            saveCurrent}
            .margins(10),
        new Hairline,
        grow(m_list),
        grow(m_empty),
        new Hairline,
        Row{hint->centered()}.margins(6),
    }
        .spacing(0)
        .attachTo(this);
    setFocusProxy(m_search);
    const auto followDocument = [saveCurrent, &document] { saveCurrent->setDisabled(document.isBlank()); };
    followDocument();
    connect(&document, &QueryDocument::textChanged, this, followDocument);
    connect(&app, &AppModel::snippetsChanged, this, &SavedQueriesList::refresh);
    connect(m_search, &QLineEdit::textChanged, this, &SavedQueriesList::refresh);
    Settings::shared().watch(collapsedPaths, this, [this] { refresh(); });

    m_list->takeKeysFrom(*m_search);
    connect(m_list, &RowList::chosen, this, &SavedQueriesList::toggleFolderAt);
    connect(m_list, &RowList::doubleChosen, this, &SavedQueriesList::insertQueryAt);
    connect(m_list, &LibraryList::entered, this, [this](int index) {
        if (!toggleFolderAt(index))
            insertQueryAt(index);
    });
    setContextMenu(m_list, [this](Menu &menu, const QPoint &point) {
        const int index = m_list->rowAt(point);
        if (const auto snippet = queryAt(index))
            fillQueryMenu(menu, *snippet);
        else if (index >= 0)
            fillFolderMenu(menu, m_list->libraryRow(index)->folder.value());
    });
    refresh();
}

/// What reading the queries' whole texts finds: the names of their parameters, and which match the search.
struct SavedQueriesList::Reading
{
    Parameters parameters;
    QSet<QUuid> matches;
};

void SavedQueriesList::refresh()
{
    // A query's whole text is read here when all of them are short, and otherwise on a worker.
    constexpr qsizetype readHere = 1'000'000;

    Tree tree{m_app.snippets(), m_app.queryFolders(), collapsedFolders()};
    std::erase_if(tree.queries,
                  [this](const Snippet &each) { return each.connectionID.value_or(m_profile.id) != m_profile.id; });
    std::ranges::stable_sort(tree.queries, QueryLibrary::sortsBefore, &Snippet::name);

    const QString search = m_search->text();
    qsizetype length = 0;
    for (const Snippet &snippet : tree.queries) {
        const auto known = m_parameters.constFind(snippet.id);
        if (!search.isEmpty() || known == m_parameters.cend() || !known->first.isSharedWith(snippet.sql))
            length += snippet.sql.size();
    }
    const auto read = [queries = tree.queries, search, known = m_parameters](const TaskContext &task) {
        Reading reading;
        for (const Snippet &snippet : queries) {
            if (task.stopToken().stop_requested())
                throw TovraError::interrupted();
            const auto names = known.constFind(snippet.id);
            reading.parameters.insert(snippet.id, names != known.cend() && names->first.isSharedWith(snippet.sql)
                                                      ? *names
                                                      : std::pair(snippet.sql, snippet.parameters().mid(0, 3)));
            if (!search.isEmpty() && matches(snippet, search))
                reading.matches.insert(snippet.id);
        }
        return reading;
    };
    if (length <= readHere) {
        m_reading = Task();
        return show(tree, search, read(TaskContext(this)));
    }
    m_reading = m_readQueue.run(this, read, [this, tree, search](Outcome<Reading> reading) {
        if (reading)
            show(tree, search, std::move(*reading));
    });
}

void SavedQueriesList::show(const Tree &tree, const QString &search, Reading reading)
{
    m_parameters = std::move(reading.parameters);
    std::vector<LibraryRow> rows;
    if (search.isEmpty()) {
        addContents(tree, {}, 0, rows);
        m_list->setDropHandler([this](const QUuid &id, const QString &folder) { return moveQuery(id, folder); });
    } else {
        for (const Snippet &snippet : tree.queries) {
            if (reading.matches.contains(snippet.id))
                rows.push_back(rowOf(snippet, true));
        }
        m_list->setDropHandler({});
    }
    m_list->setRows(std::move(rows));
    m_list->setPlaceholder("No saved query matches “" + search + "”");

    const bool isEmpty = tree.queries.empty() && tree.folders.isEmpty();
    if (!m_app.hasSnippets()) {
        m_empty->showLoading("Reading the saved queries…");
    } else if (isEmpty) {
        m_empty->showEmpty("folder", "No saved queries yet",
                           "Press ⇧⌘S in the editor to save a query with a name and folder. Use :name placeholders "
                           "for values to fill in each time.");
    }
    m_list->setVisible(!isEmpty);
    m_empty->setVisible(isEmpty);
}

void SavedQueriesList::addContents(const Tree &tree, const QString &folder, int depth,
                                   std::vector<LibraryRow> &rows) const
{
    for (const QString &path : QueryLibrary::children(folder, tree.folders)) {
        const bool expanded = !tree.collapsed.contains(path);
        const qint64 count = std::ranges::count_if(
            tree.queries, [&](const Snippet &snippet) { return QueryLibrary::isInside(snippet.folder, path); });
        rows.push_back({{.symbol = expanded ? "folder.fill" : "folder",
                         .tint = Palette::accent,
                         .title = QueryLibrary::name(path),
                         .trailing = grouped(count),
                         .expanded = expanded,
                         .indent = depth}});
        rows.back().folder = path;
        if (expanded)
            addContents(tree, path, depth + 1, rows);
    }
    for (const Snippet &snippet : tree.queries) {
        if (snippet.folder == folder)
            rows.emplace_back(rowOf(snippet, false)).indent = depth;
    }
}

LibraryRow SavedQueriesList::rowOf(const Snippet &snippet, bool showsFolder) const
{
    const QString folder = showsFolder && !snippet.folder.isEmpty() ? snippet.folder + " · " : QString();
    LibraryRow row{{.symbol = "doc.text",
                    .title = snippet.name,
                    .subtitle = folder + QueryLibrary::firstLine(snippet.sql),
                    .toolTip = snippet.sql}};
    for (const QString &name : m_parameters.value(snippet.id).second)
        row.chips << ':' + name;
    if (snippet.connectionID)
        row.boundNote = "Only shown for " + m_profile.displayName();
    row.actions = {{"play.fill", "Run (asks for :parameters)", std::bind_front(m_actions.run, snippet.sql)}};
    row.queryID = snippet.id;
    return row;
}

std::optional<Snippet> SavedQueriesList::queryAt(int index) const
{
    const LibraryRow *row = m_list->libraryRow(index);
    const Snippet *snippet = row && row->queryID ? findByID(m_app.snippets(), *row->queryID) : nullptr;
    return snippet ? std::optional(*snippet) : std::nullopt;
}

bool SavedQueriesList::toggleFolderAt(int index)
{
    const std::optional<QString> path = m_list->libraryRow(index)->folder;
    if (!path)
        return false;
    QStringList paths = collapsedFolders();
    if (paths.removeAll(*path) == 0)
        paths << *path;
    paths.sort();
    Settings::shared().set(collapsedPaths, paths.join(u'\n'));
    return true;
}

void SavedQueriesList::insertQueryAt(int index)
{
    if (const auto snippet = queryAt(index))
        m_actions.insert(snippet->sql);
}

void SavedQueriesList::fillQueryMenu(Menu &menu, const Snippet &snippet)
{
    menu.add("Open in New Tab", [this, snippet] { m_actions.openInNewTab(snippet); });
    menu.add("Insert into Editor", [this, snippet] { m_actions.insert(snippet.sql); });
    menu.add("Run", [this, snippet] { m_actions.run(snippet.sql); });
    menu.addSeparator();
    menu.add("Rename / Move…", [this, snippet] {
        const auto save = [this](const Snippet &renamed) { m_app.saveSnippet(renamed); };
        (new SaveQuerySheet(this, m_app, {snippet, "Rename saved query", m_profile}, save))->open();
    });
    Menu &targets = menu.addSubmenu("Move to");
    targets.add("Top level", [this, id = snippet.id] { moveQuery(id, {}); });
    for (const QString &path : m_app.queryFolders())
        targets.add(path, [this, id = snippet.id, path] { moveQuery(id, path); });
    menu.add("Duplicate", [this, snippet] {
        m_app.saveSnippet({.name = QueryLibrary::uniqueName(snippet.name, snippet.folder, m_app.snippets()),
                           .sql = snippet.sql,
                           .folder = snippet.folder,
                           .connectionID = snippet.connectionID});
    });
    menu.add("Copy SQL", [sql = snippet.sql] { QApplication::clipboard()->setText(sql); });
    menu.addSeparator();
    menu.add("Delete", [this, id = snippet.id] {
        std::vector<Snippet> snippets = m_app.snippets();
        removeByID(snippets, id);
        m_app.setSnippets(std::move(snippets));
    });
}

void SavedQueriesList::fillFolderMenu(Menu &menu, const QString &path)
{
    menu.add("New Folder Inside…", [this, path] { createFolder(path); });
    menu.add("Rename…", [this, path] { renameFolder(path); });
    menu.addSeparator();
    menu.add("Delete Folder (keep its queries)", [this, path] {
        editLibrary([&](std::vector<Snippet> &snippets, QStringList &folders) {
            QueryLibrary::deleteFolder(path, snippets, folders);
            return true;
        });
    });
}

bool SavedQueriesList::moveQuery(const QUuid &id, const QString &folder)
{
    const Snippet *stored = findByID(m_app.snippets(), id);
    if (!stored || stored->folder == folder)
        return false;
    Snippet moved = *stored;
    moved.folder = folder;
    m_app.saveSnippet(moved);
    return true;
}

void SavedQueriesList::createFolder(const QString &parent)
{
    const auto create = [this](const QString &path) {
        m_app.setSnippetFolders(m_app.snippetFolders() + QStringList{path});
    };
    (new FolderNameSheet(this, parent, std::nullopt, create))->open();
}

void SavedQueriesList::renameFolder(const QString &path)
{
    const auto rename = [this, path](const QString &target) {
        editLibrary([&](std::vector<Snippet> &snippets, QStringList &folders) {
            return QueryLibrary::moveFolder(path, target, snippets, folders);
        });
    };
    (new FolderNameSheet(this, QueryLibrary::parent(path), QueryLibrary::name(path), rename))->open();
}

void SavedQueriesList::editLibrary(const std::function<bool(std::vector<Snippet> &, QStringList &)> &edit)
{
    std::vector<Snippet> snippets = m_app.snippets();
    QStringList folders = m_app.snippetFolders();
    if (!edit(snippets, folders))
        return;
    m_app.setSnippets(std::move(snippets));
    m_app.setSnippetFolders(std::move(folders));
}

} // namespace tovra
