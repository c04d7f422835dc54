#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Kit/Theme.h"
#include "Tovra/Model/AIAssistantState.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/DesignState.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/QueryResults.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Model/TableState.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/AI/SQLAssistant.h"
#include "TovraCore/Analysis/PlanAnalyzer.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/S3Client.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Data/DataTransfer.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Store/QueryLog.h"
#include "TovraCore/Users/PrivilegeCatalog.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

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
    const std::optional<QString> folder = qEnvironmentVariableIsSet("TOVRA_UITEST_OUT")
                                              ? std::optional(qEnvironmentVariable("TOVRA_UITEST_OUT"))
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
    const std::optional<QString> folder = qEnvironmentVariableIsSet("TOVRA_UITEST_OUT")
                                              ? std::optional(qEnvironmentVariable("TOVRA_UITEST_OUT"))
                                              : std::nullopt;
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

    QueryDocument *both =
        runAll("select * from orders order by id desc;\n\n\nselect * from activity_log order by id desc;");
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
    Settings::shared().setValue("schema." + uuidText(profile.id), qEnvironmentVariable("TOVRA_UITEST_DB"));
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

namespace tovra::UITest {

namespace {

/// Statement `index` of the text that both query tabs hold: a join of two of the 150 tables of big150.
QString report(int index)
{
    return QString(
               "-- report %1\nSELECT c.id, c.name, SUM(o.amount) AS total\nFROM t_%2 c\nJOIN t_%3 o ON o.id = c.id\n"
               "WHERE o.status = 'paid' AND o.created_at >= NOW() - INTERVAL %1 DAY\n"
               "GROUP BY c.id, c.name ORDER BY total DESC LIMIT 50;")
        .arg(index)
        .arg(index % 150 + 1)
        .arg((index + 7) % 150 + 1);
}

/// Lays the window out and draws it, now.
void layOutAndDraw(QWidget *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->repaint();
}

} // namespace

std::optional<int> tabSwitchTiming(AppModel &app)
{
    if (app.connections().size() < 2)
        return 1;
    const ConnectionProfile a = app.connections()[0], b = app.connections()[1];
    app.open(a);
    pause(2.5);
    app.open(b);
    pause(2.5);
    ConnectionSession *first = app.existingSession(a.id), *second = app.existingSession(b.id);
    if (!first || !second)
        return 1;
    QWidget *window = nullptr;
    for (QWidget *candidate : drive::windowsInOrder()) {
        if (candidate->isVisible() && candidate->windowTitle() == "Tovra") {
            window = candidate;
            break;
        }
    }
    if (!window) {
        log("no window titled Tovra");
        return 1;
    }

    QStringList statements;
    for (int index = 1; index <= 300; ++index)
        statements << report(index);
    const QString text = statements.join("\n\n");
    // The large tabs are the ones timed, whatever other tabs the connections opened on their own.
    const WorkspaceTab firstQuery = first->newQuery(text).tab();
    const WorkspaceTab firstTable = WorkspaceTab::table("big150", "t_1");
    first->open(firstTable, true);
    const WorkspaceTab secondQuery = second->newQuery(text).tab();
    const WorkspaceTab secondTable = WorkspaceTab::table("shop", "orders");
    second->open(secondTable, true);
    pause(2.0);

    const std::vector<std::pair<ConnectionSession *, WorkspaceTab>> cycle =
        qEnvironmentVariableIsSet("TOVRA_SAME")
            ? std::vector<std::pair<ConnectionSession *, WorkspaceTab>>{{first, firstTable}, {first, firstQuery}}
            : std::vector<std::pair<ConnectionSession *, WorkspaceTab>>{
                {first, firstTable}, {second, secondTable}, {first, firstQuery}, {second, secondQuery}};
    // The log drops its oldest entries when it is full, so the baseline is its last entry rather than a count.
    const std::vector<QueryLogEntry> before = QueryLog::shared().entries();
    const std::optional<QUuid> baseline = before.empty() ? std::nullopt : std::optional(before.back().id);
    const QString roundsText = qEnvironmentVariable("TOVRA_ROUNDS");
    bool parsed = false;
    const qint64 asked = roundsText.toLongLong(&parsed);
    const qint64 rounds = parsed && roundsText == roundsText.trimmed() ? asked : 12;
    if (rounds < 1) {
        log("no rounds to time: " + QString::number(rounds));
        return 1;
    }

    std::vector<double> samples;
    for (qint64 round = 0; round < rounds; ++round) {
        const auto &[session, tab] = cycle[size_t(round) % cycle.size()];
        QElapsedTimer clock;
        clock.start();
        app.activate(*session, tab);
        QCoreApplication::processEvents();
        layOutAndDraw(window);
        drive::wait(std::chrono::milliseconds(1));
        layOutAndDraw(window);
        samples.push_back(double(clock.nsecsElapsed()) / 1e6);
        pause(0.4);
    }
    pause(3.0);

    const std::vector<QueryLogEntry> entries = QueryLog::shared().entries();
    auto sent = entries.begin();
    if (baseline) {
        const auto seen = std::ranges::find(entries, *baseline, &QueryLogEntry::id);
        sent = seen == entries.end() ? entries.begin() : std::next(seen);
    }
    for (const QueryLogEntry &entry : std::ranges::subrange(sent, entries.end())) {
        log("  sent [" + rawValue(entry.origin) + "] " + entry.connection + " · " + QString::number(entry.milliseconds)
            + " ms · " + entry.sql.left(90));
    }
    QStringList times;
    for (const double sample : samples)
        times << QString::asprintf("%.0f", sample);
    std::vector<double> sorted = samples;
    std::ranges::sort(sorted);
    log("tab switch ms: " + times.join(' ') + " | median " + QString::asprintf("%.0f", sorted[sorted.size() / 2])
        + " max " + QString::asprintf("%.0f", sorted.back()));
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

namespace {

/// Whether the scroll area shows content of its own: a widget, or a model.
bool hasDocument(const QAbstractScrollArea *area)
{
    if (const auto *scroll = qobject_cast<const QScrollArea *>(area))
        return scroll->widget();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(area))
        return view->model();
    return true;
}

/// Queues a key press at the end of the event queue, for whatever has the focus in the window once it is handled.
void queueKey(QWidget *window, Qt::Key key, const QString &text = {})
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWidget *target = window->focusWidget() ? window->focusWidget() : window;
        QCoreApplication::postEvent(target, new QKeyEvent(type, key, Qt::NoModifier, text));
    }
}

} // namespace

std::optional<int> sidebarScroll(AppModel &app)
{
    const QString folder = beginScenario(app);
    if (ConnectionSession *session = app.activeSession())
        useDatabase(*session, "many");
    pause(1.5);
    QWidget *window = drive::mainWindow();
    if (!window)
        return 1;
    std::vector<QAbstractScrollArea *> areas;
    for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
        const bool nested = std::ranges::any_of(areas, [area](QWidget *outer) { return outer->isAncestorOf(area); });
        if (area->isVisible() && !nested && hasDocument(area) && area->mapTo(window, QPoint()).x() < 450)
            areas.push_back(area);
    }
    log("sidebar scroll views: " + QString::number(areas.size()));
    for (QAbstractScrollArea *area : areas)
        area->verticalScrollBar()->setValue(600);
    pause(0.8);
    Snapshots::capture("sidebar-scrolled", folder);
    return 0;
}

std::optional<int> paletteKeys(AppModel &app)
{
    const QString folder = beginScenario(app);
    QWidget *window = requiredMainWindow();
    emit AppEvents::shared().quickOpen();
    pause(0.8);
    QWidget *target = drive::topSheet();
    if (!target)
        target = QApplication::activeWindow() ? QApplication::activeWindow() : window;

    QString responder = "nil";
    if (QWidget *focus = target->focusWidget()) {
        QDebug(&responder).nospace().noquote() << focus;
        responder = "Optional(" + responder.mid(3) + ')';
    }
    QWidget *key = QApplication::activeWindow();
    log("key window: " + (key ? key->windowTitle() : QString("-")) + " sheet=" + flag(drive::topSheet())
        + " responder=" + responder);
    for (const QChar letter : QString("or"))
        queueKey(target, Qt::Key(letter.toUpper().unicode()), letter);
    pause(0.6);
    Snapshots::capture("1-typed", folder);
    queueKey(target, Qt::Key_Down);
    queueKey(target, Qt::Key_Down);
    pause(0.6);
    Snapshots::capture("2-down-down", folder);
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

namespace {

/// Runs blocking work on a thread of its own and waits for it, at most 20 seconds; nothing when it didn't end.
template <class Work>
auto awaitWork(Work work) -> std::optional<Outcome<decltype(work())>>
{
    auto outcome = std::make_shared<std::optional<Outcome<decltype(work())>>>();
    Task task = runInBackground(qApp, std::move(work), [outcome](auto done) { *outcome = std::move(done); });
    awaitState([&outcome] { return outcome->has_value(); });
    if (!outcome->has_value())
        task.stop();
    return *outcome;
}

QString statusWord(RunRecord::Status status)
{
    return rawValue(status);
}

} // namespace

std::optional<int> cloudBackups(AppModel &app)
{
    std::optional<QString> folder;
    if (qEnvironmentVariableIsSet("TOVRA_UITEST_OUT")) {
        folder = qEnvironmentVariable("TOVRA_UITEST_OUT");
        QDir().mkpath(*folder);
    }
    const auto shoot = [&](const char *name) {
        if (folder)
            Snapshots::capture(name, *folder);
    };
    const QStringList bucket = qEnvironmentVariable("TOVRA_UITEST_S3").split('|', Qt::SkipEmptyParts);
    if (bucket.size() != 4)
        return 2;
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(2.0);
    ConnectionSession &session = openedSession(app, profile);

    CloudTarget target{.provider = CloudTarget::Provider::custom,
                       .bucket = bucket[1],
                       .prefix = "ui-demo",
                       .endpoint = bucket[0],
                       .accessKeyID = bucket[2]};
    awaitWork([target, secret = bucket[3]] { target.setSecret(secret); });
    BackupJob job;
    job.name = "Shop to R2";
    job.connectionID = profile.id;
    job.scope.content = BackupScope::Schemas{{"shop2"}};
    job.destination = "/tmp";
    job.retention.keepLast = 7;
    job.cloud = target;
    job = app.save(job);
    session.open({.kind = WorkspaceTab::Kind::backups}, true);
    app.runBackup(job);

    // The outcome is the operation's own, not whatever the history holds last.
    QPointer<Operation> operation = app.operation(job);
    auto record = std::make_shared<std::optional<RunRecord>>();
    if (operation)
        QObject::connect(operation, &Operation::finished, qApp, [record](const RunRecord &final) { *record = final; });
    (void)drive::waitFor([&] { return record->has_value() || !operation; }, std::chrono::seconds(30));
    if (*record) {
        const RunRecord &run = **record;
        log("cloud backup: " + statusWord(run.status) + ' ' + run.path + ' ' + QString::number(run.bytes.value_or(0))
            + " bytes " + run.message.value_or(""));
    } else {
        log("cloud backup: -  0 bytes ");
    }
    pause(0.5);
    shoot("cloud-job");

    session.open({.kind = WorkspaceTab::Kind::restore}, true);
    pause(3.0);
    shoot("cloud-restore-list");
    const auto dumps = awaitWork([job] { return CloudCatalog::dumps(job); });
    if (dumps && *dumps && !(**dumps).empty()) {
        emit AppEvents::shared().openRestore((**dumps).front().location, profile.id);
        pause(3.0);
        shoot("cloud-restore");
    }

    // Only what this run put there goes: its dump, and the target's secret.
    const QString ownPrefix = "s3://" + target.bucket + '/';
    if (*record && (**record).path.startsWith(ownPrefix)) {
        const QString key = (**record).path.mid(ownPrefix.size());
        awaitWork([target, key] { S3Client(target).deleteAll(key.endsWith('/') ? key : key + '/'); });
    }
    awaitWork([target] { Keychain::remove(CloudTarget::keychainService, uuidText(target.id)); });
    app.remove(job);
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

std::optional<int> aiPanel(AppModel &app)
{
    // The assistant is pointed at a local model for this run only: the configuration is handed to the request and
    // never stored. TOVRA_UITEST_AI names another base URL, such as a scripted provider's.
    AIConfig config{.provider = AIProvider::ollama, .model = "qwen2.5-coder:1.5b"};
    if (qEnvironmentVariableIsSet("TOVRA_UITEST_AI"))
        config.baseURL = qEnvironmentVariable("TOVRA_UITEST_AI");
    const QString folder = beginScenario(app);
    const ConnectionProfile profile = app.connections().front();
    ConnectionSession &session = openedSession(app, profile);

    session.newQuery();
    QueryDocument *document = session.selectedQueryDoc();
    if (!document) {
        log("no query tab");
        return 1;
    }
    const QString request = "total revenue per customer email, highest first";
    document->setShowAI(true);
    AIAssistantState &assistant = document->ai();
    assistant.setPrompt(request);
    pause(0.8);
    assistant.run({.kind = SQLAssistant::Task::Kind::generate, .text = assistant.prompt()}, assistant.prompt(), session,
                  config);
    (void)drive::waitFor([&] { return !assistant.running() && !assistant.checking(); }, std::chrono::seconds(15));

    const std::optional<QString> sql = SQLAssistant::extractSQL(assistant.output());
    const std::optional<bool> validated = assistant.validated();
    log("ai validated=" + (validated ? "Optional(" + flag(*validated) + ')' : QString("nil"))
        + " error=" + assistant.error().value_or("-") + " sql=" + sql.value_or("-"));
    pause(0.5);
    Snapshots::capture("ai-1-answer", folder);

    if (sql)
        document->setText(*sql);
    pause(0.3);
    QWidget *window = requiredMainWindow();
    key(window, "⌘↩");
    awaitState([document] { return !document->runner().running(); });
    pause(1.5);
    Snapshots::capture("ai-2-ran", folder);

    emit AppEvents::shared().openSettings();
    pause(1.5);
    if (Sheet *settings = drive::topSheet()) {
        if (auto *pages = drive::findVisible<RowList>(settings);
            pages && drive::rowTitles(pages).contains("AI Assistant"))
            drive::clickRow(pages, "AI Assistant");
    }
    pause(1.0);
    Snapshots::capture("ai-3-settings", folder);
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

std::optional<int> features(AppModel &app)
{
    const QString folder = beginScenario(app);
    ConnectionSession &session = openedSession(app, app.connections().front());
    QWidget *window = requiredMainWindow();
    useDatabase(session, "erd_demo");
    pause(1.0);

    emit AppEvents::shared().quickOpen();
    pause(0.8);
    QWidget *palette = drive::topSheet() ? static_cast<QWidget *>(drive::topSheet()) : window;
    queueKey(palette, Qt::Key_Down);
    queueKey(palette, Qt::Key_Down);
    pause(0.6);
    Snapshots::capture("1-palette-down-down", folder);
    queueKey(palette, Qt::Key_Return);
    pause(1.0);
    log("palette ↓↓⏎ opened: " + (session.selectedTab() ? session.selectedTab()->id() : QString("nothing")));

    session.open({.kind = WorkspaceTab::Kind::erd}, true);
    pause(1.5);
    Snapshots::capture("2-erd", folder);
    const WorkspaceTab design = WorkspaceTab::design("erd_demo", "bookings");
    session.open(design, true);
    pause(1.2);
    session.designState(design).setSection(DesignState::Section::relations);
    pause(1.0);
    Snapshots::capture("3-relations", folder);

    session.newQuery("SELECT status, COUNT(*) AS bookings, SUM(s.price) AS revenue FROM bookings b JOIN services s ON "
                     "s.id = b.service_id GROUP BY status");
    pause(0.6);
    key(window, "⌘↩");
    if (QueryDocument *document = session.selectedQueryDoc())
        awaitState([document] { return !document->runner().running(); });
    pause(1.2);
    if (QueryDocument *document = session.selectedQueryDoc())
        document->setShowChart(true);
    pause(1.0);
    Snapshots::capture("4-chart", folder);
    const QueryHistory::Entries &history = app.queryHistory();
    log("history entries: " + QString::number(history.size())
        + " first: " + (history.empty() ? QString("-") : history.front().sql.left(40)));
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

namespace {

QString tabText(const std::optional<WorkspaceTab> &tab)
{
    if (!tab)
        return "-";
    static const char *const names[] = {"table", "query",   "design",  "newTable", "object",  "newObject", "server",
                                        "erd",   "backups", "restore", "activity", "console", "compare",   "transfer"};
    const QString name = names[int(tab->kind)];
    if (tab->kind != WorkspaceTab::Kind::table && tab->kind != WorkspaceTab::Kind::design)
        return name;
    return name + "(schema: " + list({tab->schema}).mid(1).chopped(1) + ", name: " + list({tab->name}).mid(1).chopped(1)
           + ')';
}

QString filtersText(const TableState &state)
{
    QStringList filters;
    for (const TableQuery::Filter &filter : state.query().filters)
        filters << filter.column + rawValue(filter.op) + filter.value;
    return list(filters);
}

QString firstCells(const TableState &state)
{
    QStringList cells;
    for (qsizetype row = 0; row < state.rowCount(); ++row)
        cells << state.value(row, 0).value_or("-");
    return list(cells);
}

QString rowsText(const TableState &state)
{
    QStringList rows;
    for (qsizetype row = 0; row < state.rowCount(); ++row) {
        QStringList cells;
        for (qsizetype column = 0; column < state.columnCount(); ++column) {
            const std::optional<QString> value = state.value(row, column);
            cells << (value ? "Optional(" + list({*value}).mid(1).chopped(1) + ')' : QString("nil"));
        }
        rows << '[' + cells.join(", ") + ']';
    }
    return '[' + rows.join(", ") + ']';
}

/// Runs the first of the cell's actions whose title begins so; tells whether there was one.
bool runAction(TableState &state, qsizetype row, qsizetype column, const QString &title)
{
    if (row >= state.rowCount() || column >= state.columnCount())
        return false;
    for (const GridAction &action : state.cellActions(row, column)) {
        if (action.title.startsWith(title) && action.run) {
            action.run();
            return true;
        }
    }
    return false;
}

void awaitLoaded(TableState &state)
{
    awaitState([&state] { return !state.isBusy(); });
}

} // namespace

std::optional<int> proFeatures(AppModel &app)
{
    std::optional<QString> folder;
    if (qEnvironmentVariableIsSet("TOVRA_UITEST_OUT")) {
        folder = qEnvironmentVariable("TOVRA_UITEST_OUT");
        QDir().mkpath(*folder);
    }
    const auto shoot = [&](const char *name) {
        if (folder)
            Snapshots::capture(name, *folder);
    };
    if (app.connections().size() < 2)
        return 1;
    const ConnectionProfile first = app.connections()[0], second = app.connections()[1];
    // The refusal is what the last steps look at; a writable second profile would really zero the totals.
    if (!second.readOnly) {
        log("the second connection, " + second.displayName() + ", is not read-only");
        return 1;
    }

    const auto fixture = awaitWork([first]() -> std::optional<QString> {
        std::unique_ptr<MySQLClient> client;
        try {
            client = MySQLClient::connect(first);
        } catch (const Error &) {
            return std::nullopt;
        }
        for (const char *statement :
             {"DROP DATABASE IF EXISTS shop2", "CREATE DATABASE shop2",
              "CREATE TABLE shop2.customers (id INT PRIMARY KEY, name VARCHAR(50))",
              "CREATE TABLE shop2.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(8,2), FOREIGN KEY "
              "(customer_id) REFERENCES shop2.customers(id))",
              "INSERT INTO shop2.customers VALUES (1, 'Ada'), (2, 'Linus'), (3, 'Grace')",
              "INSERT INTO shop2.orders VALUES (10,2,5.00),(11,2,7.50),(12,3,1.00),(13,NULL,9.99)"}) {
            try {
                client->query(statement, 50'000);
            } catch (const Error &error) {
                return error.message();
            }
        }
        client->close();
        return std::nullopt;
    });
    if (fixture && *fixture && **fixture) {
        log("setup failed: " + ***fixture);
        return 1;
    }

    app.open(first);
    pause(2.0);
    ConnectionSession &session = openedSession(app, first);
    QWidget *window = requiredMainWindow();

    useDatabase(session, "shop2");
    session.open(WorkspaceTab::table("shop2", "orders"), true);
    TableState &orders = session.tableState("shop2", "orders");
    awaitLoaded(orders);
    pause(1.5);
    // The grid draws its link arrows itself, so they are counted where the grid says they are.
    auto *grid = drive::findVisible<DataGrid>(window);
    const std::vector<DataGrid::Position> links = grid ? grid->visibleLinks() : std::vector<DataGrid::Position>();
    log("fk arrows visible in orders grid: " + QString::number(links.size()));
    if (!links.empty())
        drive::click(grid->viewport(), grid->linkRect(links.front()).center());
    pause(1.5);
    TableState &customers = session.tableState("shop2", "customers");
    awaitLoaded(customers);
    log("after click: tab=" + tabText(session.selectedTab()) + " filters=" + filtersText(customers)
        + " rows=" + rowsText(customers) + " back=" + tabText(customers.backTab()));
    shoot("fk-follow");

    QStringList titles;
    for (const GridAction &action : customers.cellActions(0, 0))
        titles << action.title;
    log("customer row menu: " + list(titles));
    runAction(customers, 0, 0, "Rows in orders");
    pause(1.5);
    awaitLoaded(orders);
    log("referencing rows: filters=" + filtersText(orders) + " rows=" + firstCells(orders));
    orders.setFilters({});
    orders.load();
    awaitState([&orders] { return orders.isLoading(); });
    awaitLoaded(orders);
    runAction(orders, 3, 1, "Filter: customer_id IS NULL");
    pause(1.0);
    awaitLoaded(orders);
    log("quick filter IS NULL → rows=" + firstCells(orders));

    session.open({.kind = WorkspaceTab::Kind::console}, true);
    pause(1.0);
    shoot("console");

    app.open(second);
    pause(2.0);
    ConnectionSession &readOnly = openedSession(app, second);
    useDatabase(readOnly, "shop2");
    readOnly.open(WorkspaceTab::table("shop2", "orders"), true);
    TableState &guarded = readOnly.tableState("shop2", "orders");
    awaitLoaded(guarded);
    pause(1.5);
    log("read-only grid editable=" + flag(guarded.isEditable()));
    auto refusal = std::make_shared<std::optional<std::optional<QString>>>();
    readOnly.execute(qApp, {"UPDATE shop2.orders SET total = 0"}, false,
                     [refusal](const std::optional<QString> &error) { *refusal = error; });
    awaitState([refusal] { return refusal->has_value(); });
    log("read-only UPDATE → " + (refusal->has_value() ? (**refusal).value_or("ran!") : QString("no answer")));
    QString total = "?";
    try {
        total = cell(ask(readOnly, "SELECT SUM(total) FROM shop2.orders")).value_or("?");
    } catch (const Error &) {
    }
    log("orders total unchanged: " + total);
    shoot("readonly");
    readOnly.open({.kind = WorkspaceTab::Kind::console}, true);
    pause(1.0);
    shoot("console-ro");
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

namespace {

/// The shortest form that reads back the same, always with a fraction: 0.0, 12.5.
QString decimal(double value)
{
    QString text = QString::number(value, 'g', 17);
    for (int precision = 1; precision <= 17; ++precision) {
        const QString shorter = QString::number(value, 'g', precision);
        if (shorter.toDouble() == value) {
            text = shorter;
            break;
        }
    }
    return text.contains('.') || text.contains('e') ? text : text + ".0";
}

} // namespace

std::optional<int> fiveFeatures(AppModel &app)
{
    const QString folder = outputFolder();
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(2.0);
    ConnectionSession &session = openedSession(app, profile);
    QWidget *window = requiredMainWindow();
    useDatabase(session, "shop");
    pause(0.5);

    // Query parameters: the sheet asks, Return runs with the remembered value.
    const QString parameterSQL = "SELECT id, status, total FROM orders WHERE status = :status ORDER BY id LIMIT 5";
    Settings::shared().setValue("param.status.text", "paid");
    app.setSnippets({Snippet{.name = "Orders by status", .sql = parameterSQL}});
    session.newQuery(parameterSQL);
    pause(0.8);
    key(window, "⌘↩");
    pause(1.0);
    Sheet *sheet = drive::topSheet();
    log("parameter sheet shown: " + flag(sheet));
    Snapshots::capture("params", folder);
    if (sheet) {
        key(sheet, "↩");
        pause(1.5);
    }
    log("sheet closed after Return: " + flag(!drive::topSheet()));
    if (QueryDocument *document = session.selectedQueryDoc()) {
        awaitState([document] { return !document->runner().running(); });
        QStringList statuses;
        const QueryResults &results = document->runner().results();
        if (results.count() > 0) {
            const QueryResult &rows = results.at(0).result();
            for (qsizetype row = 0; row < rows.rowCount(); ++row)
                statuses << rows.text(row, 1).value_or("");
        }
        const std::optional<QString> error = document->runner().error();
        log("ran with :status → " + list(statuses) + " error=" + error.value_or("-"));

        // The plan of a join, with its index advice, shown in the document.
        const QString join = "SELECT c.email, SUM(o.total) FROM orders o JOIN customers c ON c.id = o.customer_id "
                             "WHERE c.email = 'ada@example.com' GROUP BY c.email";
        try {
            const std::optional<QString> json = cell(ask(session, "EXPLAIN FORMAT=JSON " + join, "shop"));
            if (json) {
                QueryPlan plan = PlanAnalyzer::analyze(*json, join, "shop", &session.catalog());
                const auto refined = awaitWork([advice = plan.advice, profile] {
                    const std::unique_ptr<MySQLClient> client = MySQLClient::connect(profile);
                    return PlanAnalyzer::refine(advice, *client, 20'000);
                });
                if (refined && *refined)
                    plan.advice = **refined;
                QStringList advice;
                for (const IndexAdvice &each : plan.advice)
                    advice << each.sql;
                const qsizetype warnings = plan.warnings().size();
                document->setPlan(plan, join);
                log("plan: cost=" + decimal(plan.totalCost.value_or(0)) + " warnings=" + QString::number(warnings)
                    + " advice=" + list(advice));
            }
        } catch (const Error &error) {
            log("explain: " + error.message());
        }
        pause(1.0);
        Snapshots::capture("explain", folder);
    }

    // A JSON value in the value viewer.
    try {
        if (const std::optional<QString> profileJSON =
                cell(ask(session, "SELECT profile FROM customers WHERE id = 3", "shop"))) {
            const QString text = R"({"tier": 2, "tags": ["a", "b"], "address": {"city": "Malé", "zip": null}, )"
                                 R"("vip": true, "raw": )"
                                 + *profileJSON + '}';
            auto *viewer = new ValueViewer(
                window, {.name = "profile", .type = "json", .original = Cell::fromText(text), .editable = true},
                [](const std::optional<QString> &) {});
            viewer->setWindowTitle("JSON test");
            viewer->resize(700, 460);
            viewer->show();
            pause(1.0);
            viewer->grab().save(folder + "/json.png", "PNG");
            viewer->close();
        }
    } catch (const Error &error) {
        log("json: " + error.message());
    }

    // The dashboard while 40 statements arrive.
    session.open({.kind = WorkspaceTab::Kind::server}, true);
    awaitWork([profile] {
        const std::unique_ptr<MySQLClient> client = MySQLClient::connect(profile);
        for (int round = 0; round < 40; ++round)
            client->query("SELECT COUNT(*) FROM shop.orders WHERE total > 100", 50'000);
        client->close();
    });
    pause(6.0);
    Snapshots::capture("dashboard", folder);

    // Two tables copied into another database of the same server.
    session.open({.kind = WorkspaceTab::Kind::transfer}, true);
    const TransferPlan plan{.source = profile,
                            .sourceDB = "shop",
                            .target = profile,
                            .targetDB = "shop_copy",
                            .tables = {"customers", "orders"},
                            .existing = TransferPlan::Existing::replace};
    const auto copied = awaitWork([plan] { return DataTransfer::run(plan); });
    log("transfer: " + QString::number(copied && *copied ? (**copied).totalRows() : -1)
        + " rows, error=" + (copied && !*copied ? copied->error() : QString("-")));
    pause(0.5);
    Snapshots::capture("transfer", folder);
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

namespace {

/// A strip of pills for made-up connections: local and online, each environment, and a read-only one.
QWidget *pillsWindow()
{
    const auto profile = [](const char *host, ConnectionEnvironment environment, bool readOnly) {
        ConnectionProfile made;
        made.host = host;
        made.user = "root";
        made.environment = environment;
        made.readOnly = readOnly;
        return made;
    };
    const ConnectionProfile profiles[] = {
        profile("127.0.0.1", ConnectionEnvironment::none, false),
        profile("db.example.com", ConnectionEnvironment::none, false),
        profile("db.example.com", ConnectionEnvironment::production, false),
        profile("127.0.0.1", ConnectionEnvironment::development, false),
        profile("db.example.com", ConnectionEnvironment::staging, true),
    };
    Row wide, compact;
    for (const ConnectionProfile &each : profiles) {
        wide.add(new EnvironmentPill(each, false));
        compact.add(new EnvironmentPill(each, true));
    }
    wide.add(stretch);
    compact.add(stretch);
    Surface *strip = Column{wide, compact, stretch}.spacing(10).margins(14).on(Surface::Level::base);
    strip->setWindowTitle("Pills test");
    strip->resize(760, 90);
    return strip;
}

} // namespace

std::optional<int> chrome(AppModel &)
{
    const QString folder = outputFolder();
    requiredMainWindow();
    const auto shoot = [&](QWidget *shown, const QString &what, const QString &name) {
        if (!shown || !shown->isVisible()) {
            QStringList titles;
            for (QWidget *each : Snapshots::windowList())
                titles << each->windowTitle();
            log("no window " + what + ": " + list(titles));
            return;
        }
        shown->grab().save(folder + '/' + name + ".png", "PNG");
    };
    for (const char *appearance : {"black", "light"}) {
        Settings::shared().set(Preferences::appearance, QString(appearance));
        Theme::shared().apply();
        pause(1.0);
        // The About and Settings windows are sheets of the main window, so they are shown one after the other.
        emit AppEvents::shared().openAbout();
        pause(1.5);
        Sheet *about = drive::topSheet();
        shoot(about, "About", QString("about-") + appearance);
        if (about)
            about->close();
        pause(0.3);
        emit AppEvents::shared().openSettings();
        pause(1.5);
        Sheet *settings = drive::topSheet();
        shoot(settings, "Settings", QString("settings-") + appearance);
        if (settings)
            settings->close();
        pause(0.3);
        std::unique_ptr<QWidget> pills(pillsWindow());
        pills->show();
        pause(1.0);
        shoot(pills.get(), "Pills test", QString("pills-") + appearance);
    }
    return 0;
}

} // namespace tovra::UITest

namespace tovra::UITest {

namespace {

/// Statements, with their passwords masked: a log is no place for them.
QStringList masked(const QStringList &statements)
{
    QStringList shown;
    for (const QString &statement : statements)
        shown << SQL::redactingSecrets(statement);
    return shown;
}

QString appliedText(const UsersState &users)
{
    QStringList results;
    for (const AppliedStatement &statement : users.applied())
        results << SQL::redactingSecrets(statement.sql) + " → " + statement.error.value_or("ok");
    return list(results);
}

void applyAndWait(UsersState &users, const QStringList &statements)
{
    users.apply(statements);
    awaitState([&users] { return !users.applying() && !users.loading() && !users.loadingAccount(); });
}

} // namespace

std::optional<int> usersModule(AppModel &app)
{
    const QString folder = outputFolder();
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(2.0);
    ConnectionSession &session = openedSession(app, profile);
    useDatabase(session, "shop");
    UsersState &users = session.users();
    HubSections sections = session.sections();
    sections.server = ServerSection::users;
    session.setSections(sections);
    session.open({.kind = WorkspaceTab::Kind::server}, true);
    awaitState([&users] { return users.snapshot() && !users.loading(); });
    pause(2.0);

    // The server's own accounts stay out of the list, MariaDB's as well as MySQL's.
    const std::vector<AccountDetails> accounts =
        users.snapshot() ? users.snapshot()->accounts : std::vector<AccountDetails>();
    QStringList listed;
    for (const AccountDetails &account : accounts) {
        if (!account.name.user.startsWith("mysql.") && account.name.user != "mariadb.sys")
            listed << account.name.display() + (account.isRole ? " (role)" : "");
    }
    log("accounts: " + list(listed) + " error=" + users.error().value_or("-"));
    Snapshots::capture("1-list", folder);

    const auto appAccount =
        std::ranges::find(accounts, QString("app"), [](const auto &each) { return each.name.user; });
    if (appAccount == accounts.end())
        return 1;
    auto opened = std::make_shared<bool>(false);
    users.open(*appAccount, [opened] { *opened = true; });
    awaitState([opened] { return *opened; });
    pause(0.8);
    Snapshots::capture("2-account", folder);
    int number = 3;
    for (const UserSection section :
         {UserSection::privileges, UserSection::roles, UserSection::limits, UserSection::sql}) {
        users.setSection(section);
        pause(0.6);
        Snapshots::capture(QString::number(number++) + '-' + rawValue(section).toLower(), folder);
    }

    users.setSection(UserSection::privileges);
    users.editDraft([](AccountDraft &draft) {
        draft.update(GrantScope::database("shop"), [](ScopeGrant &grant) { grant.privileges.remove("DELETE"); });
        draft.update(GrantScope::table("shop", "orders"), [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    });
    pause(0.5);
    Snapshots::capture("7-privileges-edited", folder);
    const UsersState::Plan plan = users.plan();
    log("plan: " + list(plan.error ? QStringList() : masked(plan.statements)));
    users.setReview(plan.error ? std::nullopt : std::optional(plan.statements));
    pause(0.8);
    Snapshots::capture("8-review", folder);
    if (const std::optional<QStringList> review = users.review())
        applyAndWait(users, *review);
    pause(0.8);
    log("after apply: " + appliedText(users) + " review=" + (users.review() ? "open" : "closed"));
    log("grants now: " + list(users.grantLines()));

    // A new user, with a password of its own, read-only on shop and holding the role; it goes again at the end.
    users.dismissReview();
    users.startNew(false);
    const auto role =
        std::ranges::find_if(accounts, [](const auto &each) { return each.isRole && each.name.user == "writer"; });
    const AccountName writer = role != accounts.end() ? role->name : AccountName{.user = "writer", .host = "%"};
    const QString password = "nb-" + QUuid::createUuid().toString(QUuid::Id128);
    users.editDraft([&](AccountDraft &draft) {
        draft.details.name.user = "newbie";
        draft.password = password;
        draft.update(GrantScope::database("shop"),
                     [](ScopeGrant &grant) { grant.privileges = GrantPreset::readOnly.privileges; });
        draft.roles = {RoleGrant{.role = writer}};
    });
    pause(0.6);
    Snapshots::capture("9-new-user", folder);
    const UsersState::Plan created = users.plan();
    if (!created.error) {
        log("new plan: " + list(masked(created.statements)));
        applyAndWait(users, created.statements);
    }
    log("created: " + appliedText(users) + " selected=" + (users.selected() ? users.selected()->display() : "-"));
    pause(0.6);
    Snapshots::capture("10-created", folder);
    try {
        ask(session, "DROP USER IF EXISTS 'newbie'@'%'");
    } catch (const Error &error) {
        log("newbie stays: " + error.message());
    }
    return 0;
}

} // namespace tovra::UITest
