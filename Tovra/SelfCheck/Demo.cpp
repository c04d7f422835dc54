#include "Tovra/SelfCheck/Demo.h"

#include "Tovra/Kit/Theme.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "Tovra/SelfCheck/UITest.h"
#include "TovraCore/Backup/DumpInspector.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/Keychain.h"

#include <QDir>
#include <QGuiApplication>
#include <QPointer>

#include <unistd.h>

namespace tovra::Demo {

namespace {

constexpr auto sourceDatabase = "bigdb";
constexpr auto restoredDatabase = "bigdb_restored";

/// ["a", NULL] as [Optional("a"), nil].
QString rowsText(const QueryResult &result)
{
    QStringList rows;
    for (const TextRow &row : result.textRows()) {
        QStringList cells;
        for (const std::optional<QString> &cell : row)
            cells << (cell ? "Optional(" + UITest::list({*cell}).mid(1).chopped(1) + ')' : QString("nil"));
        rows << '[' + cells.join(", ") + ']';
    }
    return '[' + rows.join(", ") + ']';
}

QString bytesText(std::optional<qint64> bytes)
{
    return byteCount(bytes.value_or(0));
}

/// The data files that the shell compressed with zstd, found by their names directly inside the dump folder.
qsizetype compressedChunks(const QString &folder)
{
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return std::ranges::count_if(names, [](const QString &name) { return name.endsWith(".zst"); });
}

qint64 seconds(const RunRecord &record)
{
    return record.finishedAt ? record.startedAt.secsTo(*record.finishedAt) : 0;
}

QString shown(const std::optional<QString> &value)
{
    return value.value_or("?");
}

/// Follows the operation that was just started until it ends, and gives its final record. A line is logged each
/// time its progress reads differently, and a picture taken on every pass.
std::optional<RunRecord> follow(AppModel &app, const QString &label, const std::function<void(const QString &)> &shot)
{
    QPointer<Operation> operation = app.operations().empty() ? nullptr : app.operations().front();
    if (!operation)
        return std::nullopt;
    auto record = std::make_shared<std::optional<RunRecord>>();
    if (operation->isFinished())
        *record = operation->record();
    QObject::connect(operation, &Operation::finished, qApp, [record](const RunRecord &final) { *record = final; });
    QString lastLine;
    while (operation && !operation->isFinished() && !record->has_value()) {
        const ShellProgress &progress = operation->progress();
        const QString line = label + ": " + progress.phase + ' '
                             + QString::number(int(progress.fraction.value_or(0) * 100)) + "% "
                             + progress.throughput.value_or("") + ' ' + progress.detail.value_or("");
        if (line != lastLine)
            log(line);
        lastLine = line;
        shot(label + "-progress");
        (void)drive::waitFor([&] { return !operation || operation->isFinished() || record->has_value(); },
                             std::chrono::seconds(2));
    }
    if (!record->has_value() && operation)
        *record = operation->record();
    return *record;
}

} // namespace

bool requested()
{
    return qEnvironmentVariableIsSet("TOVRA_DEMO") && qEnvironmentVariableIsSet("TOVRA_DEMO_BACKUPS");
}

void log(const QString &message)
{
    const QByteArray line =
        "DEMO " + QTime::currentTime().toString("HH:mm:ss").toUtf8() + ' ' + message.toUtf8() + '\n';
    for (qsizetype written = 0; written < line.size();) {
        const ssize_t count = ::write(STDERR_FILENO, line.constData() + written, size_t(line.size() - written));
        if (count <= 0)
            return;
        written += count;
    }
}

std::optional<int> run(AppModel &app)
{
    if (!requested() || app.connections().empty())
        return std::nullopt;
    const ConnectionProfile profile = app.connections().front();
    // Nobody sees an offscreen window, so there the demonstration ends the process when it is done.
    const std::optional<int> done =
        QGuiApplication::platformName() == "offscreen" ? std::optional<int>(0) : std::nullopt;

    const QString folder = qEnvironmentVariable("TOVRA_DEMO");
    QDir().mkpath(folder);
    Theme::shared().apply();
    if (QWidget *window = drive::mainWindow())
        window->resize(1440, 900);
    int counter = 0;
    const auto shot = [&](const QString &stage) {
        Snapshots::capture(QString::asprintf("%03d-", ++counter) + stage, folder);
    };

    // A password that is stored already stays: the demonstration only fills a gap.
    if (const QString password = qEnvironmentVariable("TOVRA_DEMO_PASSWORD");
        qEnvironmentVariableIsSet("TOVRA_DEMO_PASSWORD")) {
        try {
            if (!Keychain::readPassword(profile.id))
                Keychain::setPassword(password, profile.id);
        } catch (const Error &) {
        }
    }
    app.open(profile);

    const auto connected = [&] {
        ConnectionSession *session = app.activeSession();
        return session && session->profile().id == profile.id
               && session->state() == ConnectionSession::State::connected;
    };
    if (!drive::waitFor(connected, std::chrono::seconds(60))) {
        log("could not connect");
        return done;
    }
    ConnectionSession &session = *app.activeSession();
    session.use(sourceDatabase);
    UITest::awaitState([&] { return session.schema() == sourceDatabase; });

    session.open(WorkspaceTab::table(sourceDatabase, "orders"), false);
    UITest::pause(2.0);
    QueryResult sizes;
    try {
        sizes = UITest::ask(session, "SELECT table_name, table_rows, ROUND((data_length + index_length) / 1048576) "
                                     "FROM information_schema.tables\n"
                                     "WHERE table_schema = 'bigdb' ORDER BY table_name");
    } catch (const Error &) {
    }
    log(QString("source bigdb: ") + rowsText(sizes));
    shot("browse-orders");

    BackupJob job;
    job.name = "bigdb live demo";
    job.connectionID = profile.id;
    job.scope.content = BackupScope::Schemas{{sourceDatabase}};
    job.destination = qEnvironmentVariable("TOVRA_DEMO_BACKUPS");
    job.options.threads = 8;
    job.schedule = Schedule{};
    job.retention.keepLast = 2;
    job = app.save(job);
    session.open({.kind = WorkspaceTab::Kind::backups}, true);
    UITest::pause(1.0);
    shot("backup-job");
    log("Back Up Now");
    app.runBackup(job);
    const std::optional<RunRecord> backup = follow(app, "backup", shot);
    if (!backup || backup->status != RunRecord::Status::succeeded) {
        log("backup failed: " + (backup ? backup->message.value_or("?") : QString("?")));
        return done;
    }
    std::optional<qint64> dataBytes;
    try {
        dataBytes = DumpInspector::inspect(backup->path).dataBytes;
    } catch (const Error &) {
    }
    const qsizetype chunks = compressedChunks(backup->path);
    log("backup OK in " + QString::number(seconds(*backup)) + "s — on disk " + bytesText(backup->bytes) + ", data "
        + bytesText(dataBytes) + ", " + QString::number(chunks) + " compressed chunks");
    shot("backup-done");

    auto dropped = std::make_shared<bool>(false);
    session.execute(qApp, {QString("DROP DATABASE IF EXISTS ") + restoredDatabase}, false,
                    [dropped](const std::optional<QString> &) { *dropped = true; });
    UITest::awaitState([dropped] { return *dropped; });

    emit AppEvents::shared().openRestore({.path = backup->path}, profile.id);
    UITest::pause(3.0);
    shot("restore-preflight");
    log(QString("Restore → ") + restoredDatabase);
    RestoreOptions options;
    options.threads = 8;
    options.targetSchema = restoredDatabase;
    app.runRestore({.path = backup->path}, profile, options);
    const std::optional<RunRecord> restore = follow(app, "restore", shot);
    if (!restore || restore->status != RunRecord::Status::succeeded) {
        log("restore failed: " + (restore ? restore->message.value_or("?") : QString("?")));
        return done;
    }
    log("restore OK in " + QString::number(seconds(*restore)) + "s");

    try {
        for (const QString table : {"users", "orders"}) {
            const auto count = [&](const char *database) {
                return UITest::cell(UITest::ask(session, QString("SELECT COUNT(*) FROM ") + database + '.' + table));
            };
            const auto checksum = [&](const char *database) {
                return UITest::cell(UITest::ask(session, QString("CHECKSUM TABLE ") + database + '.' + table), 1);
            };
            const std::optional<QString> rows = count(sourceDatabase), restoredRows = count(restoredDatabase);
            const std::optional<QString> sum = checksum(sourceDatabase), restoredSum = checksum(restoredDatabase);
            const bool match = rows == restoredRows && sum == restoredSum;
            log("verify " + table + ": rows " + shown(rows) + " vs " + shown(restoredRows) + ", checksum " + shown(sum)
                + " vs " + shown(restoredSum) + " → " + (match ? "MATCH" : "MISMATCH"));
        }
        const std::optional<QString> keys =
            UITest::cell(UITest::ask(session, "SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
                                              "WHERE CONSTRAINT_SCHEMA='bigdb_restored'"));
        // An index is named within its table: two tables may each have one of the same name.
        const std::optional<QString> indexes = UITest::cell(
            UITest::ask(session, "SELECT COUNT(DISTINCT TABLE_NAME, INDEX_NAME) FROM information_schema.STATISTICS "
                                 "WHERE TABLE_SCHEMA='bigdb_restored'"));
        log("restored schema: " + shown(keys) + " foreign keys, " + shown(indexes) + " indexes");
    } catch (const Error &error) {
        log("verify error: " + error.message());
    }

    auto refreshed = std::make_shared<bool>(false);
    session.refreshCatalog(qApp, [refreshed](const std::optional<QString> &) { *refreshed = true; });
    UITest::awaitState([refreshed] { return *refreshed; });
    session.use(restoredDatabase);
    UITest::awaitState([&] { return session.schema() == restoredDatabase; });
    session.open(WorkspaceTab::table(restoredDatabase, "orders"), true);
    UITest::pause(2.0);
    shot("restored-orders");
    session.open({.kind = WorkspaceTab::Kind::activity}, true);
    UITest::pause(1.0);
    shot("activity");
    log("DONE — app left open");
    return done;
}

} // namespace tovra::Demo
