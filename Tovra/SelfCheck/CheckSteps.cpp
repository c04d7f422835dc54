#include "Tovra/SelfCheck/CheckSteps.h"

#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/Input.h"
#include "TovraCore/Base/JSON.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra::UITest {

namespace {

/// The settings as the file holds them now; empty when there is none.
QJsonObject storedSettings()
{
    try {
        if (QFileInfo::exists(TovraPaths::settings()))
            return QJsonDocument::fromJson(Files::read(TovraPaths::settings())).object();
    } catch (const Error &) {
    }
    return {};
}

QString quoted(const QString &text)
{
    return list({text}).mid(1).chopped(1);
}

} // namespace

ConnectionSession &openFirstProfile(AppModel &app, double seconds)
{
    outputFolder();
    if (app.connections().empty())
        throw Exit{1};
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(seconds);
    return openedSession(app, profile);
}

QWidget *productWindow()
{
    for (QWidget *window : drive::windowsInOrder()) {
        if (window->windowTitle() == "Tovra")
            return window;
    }
    return nullptr;
}

QWidget &requireProductWindow()
{
    if (QWidget *window = productWindow())
        return *window;
    log("no window titled Tovra");
    throw Exit{1};
}

QString tabText(const std::optional<WorkspaceTab> &tab)
{
    using enum WorkspaceTab::Kind;
    if (!tab)
        return "-";
    static const std::map<WorkspaceTab::Kind, QString> names = {
        {table, "table"},     {query, "query"},         {design, "design"},     {newTable, "newTable"},
        {object, "object"},   {newObject, "newObject"}, {server, "server"},     {erd, "erd"},
        {backups, "backups"}, {restore, "restore"},     {activity, "activity"}, {console, "console"},
        {compare, "compare"}, {transfer, "transfer"}};
    const QString name = names.at(tab->kind);
    switch (tab->kind) {
    case table:
    case design:
        return name + "(schema: " + quoted(tab->schema) + ", name: " + quoted(tab->name) + ')';
    case object:
        return name + "(kind: " + rawValue(tab->objectKind) + ", schema: " + quoted(tab->schema)
               + ", name: " + quoted(tab->name) + ')';
    case newObject:
        return name + '(' + rawValue(tab->objectKind) + ", " + uuidText(tab->token) + ')';
    case query:
    case newTable:
        return name + '(' + uuidText(tab->token) + ')';
    default:
        return name;
    }
}

QString tabID(const std::optional<WorkspaceTab> &tab)
{
    return tab ? tab->id() : "-";
}

void loadFixture(ConnectionSession &session, const QStringList &statements, const QString &database)
{
    auto sent = std::make_shared<bool>(false);
    auto send = [statements](MySQLClient &client) {
        for (const QString &statement : statements) {
            try {
                client.query(statement, 50'000);
            } catch (const Error &error) {
                log("fixture statement failed: " + error.message());
            }
        }
    };
    session.run(&session, {}, send, [sent](Outcome<>) { *sent = true; }).detach();
    awaitState([sent] { return *sent; });
    auto refreshed = std::make_shared<bool>(false);
    session.refreshCatalog(&session, [refreshed](const std::optional<QString> &) { *refreshed = true; });
    awaitState([refreshed] { return *refreshed; });
    session.use(database);
    awaitState([&session, database] { return session.schema() == database; });
}

bool awaitEditorFocus()
{
    return awaitState([] { return qobject_cast<SQLTextView *>(QApplication::focusWidget()) != nullptr; });
}

bool awaitRun(const QueryDocument *document)
{
    return awaitState([document] { return !document || !document->runner().running(); });
}

KeptStores::KeptStores(AppModel &app)
    : m_app(app), m_settings(storedSettings()), m_snippets(app.snippets()), m_snippetFolders(app.snippetFolders())
{
    for (const ConnectionProfile &profile : app.connections())
        m_projects.emplace_back(profile.id, profile.projectID);
}

KeptStores::~KeptStores()
{
    // Saved now, the pins in memory match the settings, so that quitting doesn't write them once more.
    for (ConnectionSession *session : m_app.sessions())
        session->savePinnedTabs();
    const QJsonObject now = storedSettings();
    QStringList names = m_settings.keys() + now.keys();
    names.removeDuplicates();
    for (const QString &name : names) {
        if (now.value(name) != m_settings.value(name))
            Settings::shared().setValue(name, m_settings.value(name));
    }

    if (m_app.snippets() != m_snippets)
        m_app.setSnippets(m_snippets);
    if (m_app.snippetFolders() != m_snippetFolders)
        m_app.setSnippetFolders(m_snippetFolders);
    for (const auto &[id, project] : m_projects) {
        if (const auto profile = m_app.connection(id); profile && profile->projectID != project)
            m_app.setProject(id, project);
    }
}

} // namespace tovra::UITest
