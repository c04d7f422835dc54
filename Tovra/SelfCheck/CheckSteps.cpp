#include "Tovra/SelfCheck/CheckSteps.h"

#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/Input.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra::UITest {

namespace {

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

QWidget *windowNamed(const QString &name)
{
    for (QWidget *window : drive::windowsInOrder()) {
        if (window->windowTitle() == name || window->accessibleName() == name)
            return window;
    }
    return nullptr;
}

QWidget *productWindow()
{
    return windowNamed("Tovra");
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

} // namespace tovra::UITest
