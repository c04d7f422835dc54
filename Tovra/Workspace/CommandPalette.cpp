#include "Tovra/Workspace/CommandPalette.h"

#include "Tovra/Connections/ConnectionLook.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/Completion/CompletionEngine.h"

namespace tovra {

namespace {

constexpr size_t mostRows = 100;

void openDefinition(ConnectionSession &session, const DBObject &object)
{
    session.open(WorkspaceTab::object(object.kind, object.schema, object.name), true);
}

QWidget *keyHints()
{
    Row row;
    for (const auto &[keys, meaning] : {std::pair{"↑↓", "Move"}, {"↩", "Open"}, {"Esc", "Close"}})
        row.add(new Pill(keys)).add(new Label(meaning, TextStyle::subheadline, Palette::tertiary)).add(gap(8));
    return row.add(stretch).spacing(6).margins(14, 7).widget();
}

} // namespace

CommandPalette::CommandPalette(QWidget *owner, AppModel &app, ConnectionSession &session,
                               std::vector<MenuBar::Command> commands)
    : Sheet(owner, 600), m_app(app), m_session(session), m_commands(std::move(commands)),
      m_search(new SearchList("Jump to a table, query, database or action"))
{
    named(this, "commandPalette", "Command palette");
    hangFromTop();
    setWindowModality(Qt::NonModal);
    setContentsMargins({});
    Column{grow(m_search), new Hairline, keyHints()}.spacing(0).attachTo(this);
    m_search->list().setPlaceholder("Nothing matches.");
    m_search->setFocus();

    connect(m_search, &SearchList::queryChanged, this, &CommandPalette::search);
    connect(m_search, &SearchList::cancelled, this, &QDialog::reject);
    connect(m_search, &SearchList::picked, this, [this](int index) {
        const std::function<void()> run = m_entries[m_shown[size_t(index)]].run;
        accept();
        run();
    });
    connect(&session, &ConnectionSession::catalogChanged, this, &CommandPalette::collect);
    // What is typed at once finds the saved queries too.
    app.readSnippetsNow();
    connect(&app, &AppModel::activeConnectionChanged, this, &QDialog::reject);
    collect();
}

void CommandPalette::collect()
{
    m_entries.clear();
    collectObjects();
    collectActions();
    collectSavedQueries();
    collectPlaces();
    collectPages();
    for (Entry &entry : m_entries)
        entry.key = entry.title.toCaseFolded();
    search();
}

void CommandPalette::collectObjects()
{
    const QString tableSymbol = "tablecells", tableKind = "Table";
    for (const TableInfo &table : m_session.catalog().tables(m_session.schema())) {
        const auto open = [this, tab = WorkspaceTab::table(table.schema, table.name)] { m_session.open(tab, true); };
        m_entries.push_back(
            {table.isView ? "eye" : tableSymbol, table.name, {}, table.isView ? "View" : tableKind, open});
    }
    for (const DBObject &object : m_session.objects()) {
        m_entries.push_back({enumCase(object.kind).symbol, object.name, object.detail, label(object.kind),
                             [this, object] { openDefinition(m_session, object); }});
    }
}

void CommandPalette::collectActions()
{
    for (const auto &[action, symbol, prefix] : m_commands) {
        const QString title = prefix + action->text().replace("&&", "&");
        const QString keys = action->shortcut().toString(QKeySequence::NativeText);
        m_entries.push_back({symbol, title, keys, "Action", [action = action] { action->trigger(); }});
    }
}

void CommandPalette::collectSavedQueries()
{
    for (const Snippet &snippet : m_app.snippets()) {
        if (snippet.connectionID && snippet.connectionID != m_session.profile().id)
            continue;
        m_entries.push_back({"bookmark", snippet.name, snippet.folder, "Saved query",
                             [this, snippet] { m_session.newQuery(snippet.sql).setSaved(snippet.id, snippet.name); }});
    }
}

void CommandPalette::collectPlaces()
{
    for (const QString &name : m_session.catalog().schemas) {
        if (name != m_session.schema())
            m_entries.push_back({"cylinder", name, {}, "Database", [this, name] { m_session.use(name); }});
    }
    for (const ConnectionProfile &profile : m_app.connections()) {
        if (profile.enabled && profile.id != m_session.profile().id) {
            m_entries.push_back({"network", profile.displayName(), addressText(profile), "Connection",
                                 [this, profile] { m_app.open(profile); }});
        }
    }
}

void CommandPalette::collectPages()
{
    using Kind = WorkspaceTab::Kind;
    const auto opening = [this](Kind kind, std::function<void(HubSections &)> choose) {
        return [this, kind, choose = std::move(choose)] {
            HubSections sections = m_session.sections();
            if (choose)
                choose(sections);
            m_session.setSections(sections);
            m_session.open({.kind = kind}, true);
        };
    };
    const auto page = [&](const QString &symbol, const QString &title, const QString &area, Kind kind,
                          std::function<void(HubSections &)> choose = {}) {
        m_entries.push_back({symbol, title, area, "Page", opening(kind, std::move(choose))});
    };
    // The rail's areas, then each of their pages, so that every one is a few letters away.
    page("point.3.connected.trianglepath.dotted", "Diagram", {}, Kind::erd);
    page("server.rack", "Server", {}, Kind::server);
    page("arrow.left.arrow.right.square", "Compare", {}, Kind::compare);
    page("externaldrive.badge.timemachine", "Backups", {}, Kind::backups);
    for (const ServerSection section : allCases<ServerSection>())
        page("server.rack", rawValue(section), "Server", Kind::server,
             [section](auto &sections) { sections.server = section; });
    for (const SyncSection section : allCases<SyncSection>())
        page("arrow.left.arrow.right.square", rawValue(section), "Compare", Kind::compare,
             [section](auto &sections) { sections.sync = section; });
    for (const BackupSection section : allCases<BackupSection>())
        page("externaldrive.badge.timemachine", rawValue(section), "Backups", Kind::backups,
             [section](auto &sections) { sections.backup = section; });
}

void CommandPalette::search()
{
    struct Match
    {
        int penalty;
        qsizetype length;
        size_t index;

        auto operator<=>(const Match &) const = default;
    };

    const QString query = m_search->query().trimmed().toCaseFolded();
    std::vector<Match> matches;
    for (size_t index = 0; index < m_entries.size(); ++index) {
        const QString &key = m_entries[index].key;
        if (const std::optional<int> score = CompletionEngine::match(query, key))
            matches.push_back({-*score, query.isEmpty() ? 0 : key.size(), index});
    }
    const auto end = matches.begin() + std::ptrdiff_t(std::min(matches.size(), mostRows));
    std::ranges::partial_sort(matches, end);

    std::vector<ListRow> rows;
    m_shown.clear();
    for (const Match &match : std::ranges::subrange(matches.begin(), end)) {
        const Entry &entry = m_entries[match.index];
        rows.push_back({.symbol = entry.symbol, .title = entry.title, .detail = entry.detail, .trailing = entry.kind});
        m_shown.push_back(match.index);
    }
    m_search->setRows(std::move(rows));
}

} // namespace tovra
