#include "Tovra/Kit/Palette.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/QueryResults.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Base/Text.h"

#include <QElapsedTimer>

// Scenarios that each walk one behaviour of the live interface and print what they saw beside what a passing run
// shows. They judge nothing: the lines and pictures are read against the expected ones.

namespace tovra::UITest {

namespace {

/// The connection of that profile, once it is connected; else `Exit{1}`.
ConnectionSession &connectedSession(AppModel &app, const ConnectionProfile &profile)
{
    ConnectionSession *session = app.existingSession(profile.id);
    if (!session) {
        log("no session for " + profile.displayName());
        throw Exit{1};
    }
    awaitState([session] { return session->state() == ConnectionSession::State::connected; });
    return *session;
}

/// Makes the database current and waits until it is.
void useDatabase(ConnectionSession &session, const QString &database)
{
    session.use(database);
    awaitState([&] { return session.schema() == database; });
}

QWidget *requiredMainWindow()
{
    QWidget *window = drive::mainWindow();
    if (!window) {
        log("no window");
        throw Exit{1};
    }
    return window;
}

QString activeName(AppModel &app)
{
    ConnectionSession *session = app.activeSession();
    return session ? session->profile().name : QString("-");
}

} // namespace

std::optional<int> themeAndRail(AppModel &app)
{
    const KeptSettings kept({Preferences::appearance.name, Preferences::railExpanded.name});
    const QString folder = beginScenario(app);
    if (ConnectionSession *session = app.activeSession())
        session->open(WorkspaceTab::table("shop", "customers"), false);

    const char *appearances[] = {"light", "dark", "black", "light"};
    for (int index = 0; index < 4; ++index) {
        Settings::shared().set(Preferences::appearance, QString(appearances[index]));
        pause(1.2);
        QWidget *window = drive::mainWindow();
        const QString brightness =
            window ? QString::asprintf("%.2f", window->palette().color(QPalette::Window).toRgb().valueF())
                   : QString("?");
        log(QString("theme ") + appearances[index] + ": appearance=" + (Palette::isDarkNow() ? "dark" : "light")
            + " windowBG=" + brightness);
        Snapshots::capture(QString("theme-%1-%2").arg(index).arg(appearances[index]), folder);
    }
    for (const bool expanded : {true, false}) {
        Settings::shared().set(Preferences::railExpanded, expanded);
        pause(0.8);
        Snapshots::capture(expanded ? "rail-0-expanded" : "rail-1-collapsed", folder);
    }
    return 0;
}

std::optional<int> tabsFollowConnection(AppModel &app)
{
    const std::optional<QString> folder =
        qEnvironmentVariableIsSet("TOVRA_UITEST_OUT") ? std::optional(qEnvironmentVariable("TOVRA_UITEST_OUT"))
                                                      : std::nullopt;
    if (app.connections().size() < 2)
        return 1;
    const ConnectionProfile a = app.connections()[0], b = app.connections()[1];
    const WorkspaceTab customers = WorkspaceTab::table("shop", "customers");
    const WorkspaceTab invoices = WorkspaceTab::table("billing", "invoices");

    app.open(a);
    pause(2.5);
    ConnectionSession &first = connectedSession(app, a);
    first.open(customers, true);
    useDatabase(first, "billing");
    first.open(invoices, true);
    pause(0.8);
    log("A after opening invoices: db=" + first.schema());
    app.activate(first, customers);
    pause(1.0);
    log("clicked A:customers → db=" + first.schema() + " (expect shop)");

    app.open(b);
    pause(2.5);
    ConnectionSession &second = connectedSession(app, b);
    second.open(invoices, true);
    pause(0.8);
    QStringList tabs;
    for (const OpenTab &tab : app.openTabs())
        tabs << tab.session->profile().name + ':' + tab.tab.id();
    log("active=" + activeName(app) + ", open tabs: " + list(tabs));
    app.activate(first, invoices);
    pause(1.0);
    log("clicked A:invoices → active=" + activeName(app) + " db=" + first.schema() + " (expect Staging, billing)");

    if (folder) {
        QDir().mkpath(*folder);
        Snapshots::capture("tabs", *folder);
    }
    return 0;
}

std::optional<int> queryRound(AppModel &app)
{
    const std::optional<QString> folder =
        qEnvironmentVariableIsSet("TOVRA_UITEST_OUT") ? std::optional(qEnvironmentVariable("TOVRA_UITEST_OUT"))
                                                      : std::nullopt;
    const KeptSettings kept(
        {Preferences::editorFontSize.name, Preferences::appTextScale.name, Preferences::bulkWriteThreshold.name});
    Settings::shared().set(Preferences::editorFontSize, 18.0);
    Settings::shared().set(Preferences::appTextScale, 1.3);
    Settings::shared().set(Preferences::bulkWriteThreshold, 2);
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(2.5);
    ConnectionSession &session = openedSession(app, profile);
    useDatabase(session, "shop");
    QWidget *window = requiredMainWindow();

    const auto runAll = [&](const QString &text) -> QueryDocument * {
        session.newQuery(text);
        pause(0.8);
        key(window, "⇧⌘↩");
        pause(1.5);
        QueryDocument *document = session.selectedQueryDoc();
        if (document)
            awaitState([document] { return !document->runner().running(); });
        return document;
    };
    const auto dismissConfirmation = [&] {
        Sheet *sheet = drive::topSheet();
        if (sheet)
            sheet->reject();
        pause(0.5);
        return flag(sheet);
    };

    QueryDocument *both = runAll("select * from orders order by id desc;\n\n\nselect * from activity_log order by id desc;");
    QStringList sizes;
    if (both) {
        for (qsizetype index = 0; index < both->runner().results().count(); ++index)
            sizes << QString::number(both->runner().results().at(index).result().rowCount()) + " rows";
    }
    log("two statements → " + QString::number(sizes.size()) + " results: " + list(sizes));
    if (folder) {
        QDir().mkpath(*folder);
        Snapshots::capture("results", *folder);
    }
    runAll("UPDATE orders SET total = total + 1");
    log("UPDATE without WHERE → confirmation shown: " + dismissConfirmation());
    runAll("DELETE FROM orders WHERE id > 0");
    log("DELETE est. 3 rows (threshold 2) → confirmation shown: " + dismissConfirmation());

    QString row = "nil";
    try {
        const QueryResult check = ask(session, "SELECT SUM(total), COUNT(*) FROM shop.orders");
        if (check.rowCount() > 0) {
            QStringList cells;
            const std::vector<TextRow> rows = check.textRows();
            for (const std::optional<QString> &cell : rows.front())
                cells << cell.value_or("NULL");
            row = cells.join(", ");
        }
    } catch (const Error &error) {
        log("check query: " + error.message());
    }
    log("orders untouched: " + row + "  (expect 60.00, 3)");
    return 0;
}

std::optional<int> keychainProbe(const QString &action)
{
    constexpr auto service = "app.tovra.probe", account = "probe";
    const QString build =
        qEnvironmentVariableIsSet("TOVRA_PROBE_BUILD") ? qEnvironmentVariable("TOVRA_PROBE_BUILD") : QString("?");
    if (action == "keychain-write") {
        try {
            Keychain::setPassword("kappa-lumens-" + build, service, account);
            log("wrote probe item (build " + build + ")");
        } catch (const Error &error) {
            log("write failed: " + error.message());
        }
        return 0;
    }
    QElapsedTimer clock;
    clock.start();
    const std::optional<QString> found = Keychain::password(service, account);
    log(QString::asprintf("read probe in %.2fs → ", double(clock.nsecsElapsed()) / 1e9) + found.value_or("nil"));
    if (action == "keychain-cleanup") {
        try {
            Keychain::remove(service, account);
        } catch (const Error &) {
        }
        log("deleted probe");
    }
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

namespace {

QString stateText(const ConnectionSession &session)
{
    switch (session.state()) {
    case ConnectionSession::State::disconnected:
        return "disconnected";
    case ConnectionSession::State::connecting:
        return "connecting";
    case ConnectionSession::State::connected:
        return "connected";
    case ConnectionSession::State::failed:
        break;
    }
    return "failed(" + list({session.failure()}).mid(1).chopped(1) + ')';
}

/// Ends the connection with that id from a connection of its own.
void killConnection(const ConnectionProfile &profile, const QString &id)
{
    auto done = std::make_shared<bool>(false);
    Task kill = runInBackground(
        qApp,
        [profile, id] {
            const std::unique_ptr<MySQLClient> client = MySQLClient::connect(profile);
            try {
                client->query("KILL " + QString::number(id.toLongLong()));
            } catch (const Error &) {
            }
            client->close();
        },
        [done](Outcome<>) { *done = true; });
    awaitState([done] { return *done; });
}

} // namespace

std::optional<int> reconnectKeepsDatabase(AppModel &app)
{
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    const QString key = "schema." + uuidText(profile.id);
    const KeptSettings kept({key});
    Settings::shared().setValue(key, qEnvironmentVariable("TOVRA_UITEST_DB"));
    app.open(profile);
    if (ConnectionSession *session = app.activeSession())
        session->connectToServer();
    pause(2.5);
    ConnectionSession &session = openedSession(app, profile);

    const auto report = [&](const QString &label) {
        QString server = "?";
        try {
            server = cell(ask(session, "SELECT DATABASE()", session.schema())).value_or("?");
        } catch (const Error &) {
        }
        awaitState([&] { return session.state() == ConnectionSession::State::connected; });
        log(label + ": selected=" + session.schema()
            + " sidebarTables=" + QString::number(session.catalog().tables(session.schema()).size())
            + " server=" + server + " state=" + stateText(session));
    };
    report("launch");

    try {
        if (const std::optional<QString> id = cell(ask(session, "SELECT CONNECTION_ID()")))
            killConnection(profile, *id);
    } catch (const Error &) {
    }
    pause(0.5);
    report("after server dropped us");

    session.disconnectFromServer();
    session.connectToServer();
    awaitState([&] { return session.state() == ConnectionSession::State::connected; });
    report("after Reconnect");

    auto refreshed = std::make_shared<bool>(false);
    session.refreshCatalog(qApp, [refreshed](const std::optional<QString> &) { *refreshed = true; });
    awaitState([refreshed] { return *refreshed; });
    report("after Refresh");

    if (qEnvironmentVariableIsSet("TOVRA_UITEST_OUT")) {
        const QString folder = qEnvironmentVariable("TOVRA_UITEST_OUT");
        QDir().mkpath(folder);
        Snapshots::capture("main", folder);
        emit app.connectionManagerRequested();
        pause(1.5);
        Snapshots::capture("manager", folder);
    }
    SSHTunnelPool::shared().closeAll();
    return 0;
}

} // namespace tovra::UITest
