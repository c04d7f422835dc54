#include "Tovra/Model/JobEditorState.h"

#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/Backup/S3Client.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/ScheduledAgent.h"
#include "TovraCore/Server/MySQLClient.h"

#include <QDir>
#include <QThread>

namespace tovra {

namespace {

int maximumLevel(Compression compression)
{
    return compression == Compression::gzip ? 9 : 22;
}

const BackupJob *storedJob(const AppModel &app, const QUuid &id)
{
    const auto found = std::ranges::find(app.jobs(), id, &BackupJob::id);
    return found == app.jobs().end() ? nullptr : &*found;
}

/// A name that no job has, so that the new job's folder is its own.
QString freeJobName(const AppModel &app, const QString &wanted)
{
    const auto taken = [&](const QString &name) {
        return std::ranges::any_of(app.jobs(), [&](const BackupJob &job) {
            return job.name.compare(name, Qt::CaseInsensitive) == 0 || job.slug() == BackupJob{.name = name}.slug();
        });
    };
    QString name = wanted;
    for (int number = 2; taken(name); ++number)
        name = wanted + ' ' + QString::number(number);
    return name;
}

} // namespace

JobEditorState::JobEditorState(AppModel &app, BackupJob job, QObject *parent) : QObject(parent), m_app(app)
{
    if (const BackupJob *stored = storedJob(app, job.id))
        m_baseline = *stored;
    load(job);
    loadSchemas();
    lookForDumps();
    readStoredSecret();
}

QString JobEditorState::defaultFolder()
{
    const QString chosen = Settings::shared().get(Preferences::lastBackupFolder);
    return chosen.isEmpty() ? QDir::home().filePath("MySQL Backups") : chosen;
}

BackupJob JobEditorState::newJob(const AppModel &app, const ConnectionProfile &profile)
{
    return {
        .name = freeJobName(app, profile.displayName() + " nightly"),
        .connectionID = profile.id,
        .scope = {BackupScope::Instance{}},
        .destination = defaultFolder(),
        .schedule = {Schedule::Daily{.hour = 2, .minute = 0}},
        .retention = {.keepLast = 7},
    };
}

BackupJob JobEditorState::tableJob(const ConnectionProfile &profile, const QString &schema, const QString &table)
{
    return {
        .name = table + " backup",
        .connectionID = profile.id,
        .scope = {BackupScope::Tables{schema, {table}}},
        .destination = defaultFolder(),
        .schedule = {Schedule::Manual{}},
        .retention = {.keepLast = 7},
    };
}

void JobEditorState::load(const BackupJob &job)
{
    m_job = job;
    if (job.cloud) {
        m_toCloud = true;
        m_cloud = *job.cloud;
    }
    if (const auto *schemas = std::get_if<BackupScope::Schemas>(&job.scope.content)) {
        m_scopeKind = ScopeKind::schemas;
        m_ticked = QSet<QString>(schemas->names.begin(), schemas->names.end());
    } else if (const auto *tables = std::get_if<BackupScope::Tables>(&job.scope.content)) {
        m_scopeKind = ScopeKind::tables;
        m_tables = *tables;
    }
    if (const auto *weekly = std::get_if<Schedule::Weekly>(&job.schedule.rule)) {
        m_scheduleKind = ScheduleKind::weekly;
        m_weekday = weekly->weekday;
        m_time = QTime(weekly->hour, weekly->minute);
    } else if (const auto *daily = std::get_if<Schedule::Daily>(&job.schedule.rule)) {
        m_scheduleKind = ScheduleKind::daily;
        m_time = QTime(daily->hour, daily->minute);
    } else if (const auto *every = std::get_if<Schedule::EveryHours>(&job.schedule.rule)) {
        m_scheduleKind = ScheduleKind::everyHours;
        m_everyHours = every->hours;
    } else {
        m_scheduleKind = ScheduleKind::manual;
    }
}

BackupJob JobEditorState::job() const
{
    BackupJob job = m_job;
    switch (m_scopeKind) {
    case ScopeKind::instance:
        job.scope = {BackupScope::Instance{}};
        break;
    case ScopeKind::schemas: {
        QStringList names(m_ticked.begin(), m_ticked.end());
        names.sort();
        job.scope = {BackupScope::Schemas{names}};
        break;
    }
    case ScopeKind::tables:
        job.scope = {*m_tables};
        break;
    }
    const int hour = m_time.isValid() ? m_time.hour() : 2;
    const int minute = m_time.isValid() ? m_time.minute() : 0;
    switch (m_scheduleKind) {
    case ScheduleKind::weekly:
        job.schedule = {Schedule::Weekly{m_weekday, hour, minute}};
        break;
    case ScheduleKind::daily:
        job.schedule = {Schedule::Daily{hour, minute}};
        break;
    case ScheduleKind::everyHours:
        job.schedule = {Schedule::EveryHours{m_everyHours}};
        break;
    case ScheduleKind::manual:
        job.schedule = {Schedule::Manual{}};
        break;
    }
    job.cloud = m_toCloud ? std::optional(m_cloud) : std::nullopt;
    return job;
}

void JobEditorState::publish()
{
    emit changed();
}

void JobEditorState::edit(const std::function<void(BackupJob &)> &change)
{
    change(m_job);
    DumpOptions &options = m_job.options;
    if (options.compression != Compression::none)
        options.compressionLevel = std::clamp(options.compressionLevel, 1, maximumLevel(options.compression));
    m_job.retention.keepLast = std::clamp(m_job.retention.keepLast, 0, 365);
    options.threads = std::clamp(options.threads, 0, 64);
    m_error.clear();
    publish();
}

void JobEditorState::setConnection(const QUuid &connectionID, bool newFolder)
{
    if (connectionID == m_job.connectionID)
        return;
    m_job.connectionID = connectionID;
    m_ticked.clear();
    if (newFolder) {
        if (const ConnectionProfile *chosen = profile())
            m_job.name = freeJobName(m_app, m_job.name + " (" + chosen->displayName() + ')');
        m_hasDumps = false;
    }
    m_error.clear();
    loadSchemas();
    publish();
}

void JobEditorState::chooseFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    Settings::shared().set(Preferences::lastBackupFolder, folder);
    edit([&](BackupJob &job) { job.destination = folder; });
}

void JobEditorState::setScopeKind(ScopeKind kind)
{
    if (kind == ScopeKind::tables && !m_tables)
        return;
    m_scopeKind = kind;
    m_error.clear();
    publish();
}

void JobEditorState::setTicked(const QString &schema, bool ticked)
{
    if (ticked)
        m_ticked.insert(schema);
    else
        m_ticked.remove(schema);
    m_error.clear();
    publish();
}

QStringList JobEditorState::missingSchemas() const
{
    if (m_schemas.state != SchemaList::State::loaded)
        return {};
    QStringList missing;
    for (const QString &name : m_ticked) {
        if (!m_schemas.names.contains(name))
            missing << name;
    }
    missing.sort();
    return missing;
}

void JobEditorState::setScheduleKind(ScheduleKind kind)
{
    m_scheduleKind = kind;
    publish();
}

void JobEditorState::setTime(QTime time)
{
    m_time = time;
    publish();
}

void JobEditorState::setWeekday(int weekday)
{
    m_weekday = std::clamp(weekday, 1, 7);
    publish();
}

void JobEditorState::setEveryHours(int hours)
{
    m_everyHours = std::clamp(hours, 1, 24);
    publish();
}

void JobEditorState::setToCloud(bool toCloud)
{
    m_toCloud = toCloud;
    m_error.clear();
    resetCloudTest();
    publish();
}

void JobEditorState::editCloud(const std::function<void(CloudTarget &)> &change)
{
    change(m_cloud);
    if (m_cloud.provider == CloudTarget::Provider::s3)
        m_cloud.endpoint.clear();
    m_error.clear();
    resetCloudTest();
    publish();
}

void JobEditorState::setSecret(const QString &secret)
{
    m_secret = secret;
    resetCloudTest();
    publish();
}

void JobEditorState::resetCloudTest()
{
    m_bucketTest = {};
    m_cloudTest = {};
}

bool JobEditorState::cloudReady() const
{
    return m_cloud.isConfigured() && (!m_secret.isEmpty() || m_hasStoredSecret);
}

void JobEditorState::testCloud()
{
    if (!cloudReady() || m_cloudTest.state == CloudTest::State::testing)
        return;
    m_cloudTest = {CloudTest::State::testing};
    const auto check = [target = m_cloud, secret = m_secret](const TaskContext &task) {
        S3Client(target, secret.isEmpty() ? std::nullopt : std::optional(secret), task.stopToken()).check();
    };
    m_bucketTest = runInBackground(this, check, [this](Outcome<> outcome) {
        m_cloudTest = outcome ? CloudTest{CloudTest::State::ok} : CloudTest{CloudTest::State::failed, outcome.error()};
        publish();
    });
    publish();
}

const ConnectionProfile *JobEditorState::profile() const
{
    const auto found = std::ranges::find(m_app.connections(), m_job.connectionID, &ConnectionProfile::id);
    return found == m_app.connections().end() ? nullptr : &*found;
}

void JobEditorState::loadSchemas()
{
    m_schemaLoad = {};
    const ConnectionProfile *chosen = profile();
    if (!chosen) {
        m_schemas = {SchemaList::State::failed, {}, "The job's connection no longer exists."};
        publish();
        return;
    }
    if (const ConnectionSession *session = m_app.existingSession(chosen->id);
        session && !session->catalog().schemas.isEmpty()) {
        m_schemas = {SchemaList::State::loaded, session->catalog().userSchemas()};
        publish();
        return;
    }
    m_schemas = {};
    const auto list = [profile = *chosen](const TaskContext &task) {
        const auto client = MySQLClient::connect(profile, std::nullopt, std::nullopt, task.stopToken());
        QStringList names;
        for (const TextRow &row : client->strings("SHOW DATABASES")) {
            if (const QString name = field(row, 0); !name.isEmpty() && !SchemaCatalog::systemSchemas().contains(name))
                names << name;
        }
        return names;
    };
    m_schemaLoad = runInBackground(this, list, [this](Outcome<QStringList> names) {
        m_schemas = names ? SchemaList{SchemaList::State::loaded, *names}
                          : SchemaList{SchemaList::State::failed, {}, names.error()};
        publish();
    });
    publish();
}

void JobEditorState::lookForDumps()
{
    if (!m_baseline)
        return;
    const auto look = [job = *m_baseline](const TaskContext &task) {
        return job.cloud ? CloudCatalog::hasDumps(job, task.stopToken()) : BackupCatalog::hasDumps(job.jobFolder());
    };
    m_dumpLookup = runInBackground(this, look, [this](Outcome<bool> found) {
        if (found && assign(m_hasDumps, *found))
            publish();
    });
}

void JobEditorState::readStoredSecret()
{
    if (!m_baseline || !m_baseline->cloud)
        return;
    // One in a keyring that is locked for now counts: a run says so.
    const auto read = [id = uuidText(m_baseline->cloud->id)] {
        return Keychain::isStored(CloudTarget::keychainService, id);
    };
    m_secretRead = runInBackground(this, read, [this](Outcome<bool> stored) {
        if (stored && assign(m_hasStoredSecret, *stored))
            publish();
    });
}

bool JobEditorState::canSave() const
{
    return !m_saving && !m_job.name.isEmpty() && !(m_scopeKind == ScopeKind::schemas && m_ticked.isEmpty())
           && !(m_toCloud && !cloudReady());
}

void JobEditorState::save()
{
    if (!canSave())
        return;
    const BackupJob job = this->job();
    const BackupJob *stored = storedJob(m_app, job.id);
    if (m_baseline ? !stored || *stored != *m_baseline : stored != nullptr) {
        m_error = "“" + job.name + "” was changed elsewhere since this editor opened. Cancel, and edit it again.";
    } else if (const auto other = m_app.sharingDestination(job)) {
        m_error = "“" + other->name + "” already keeps its backups in " + job.destinationLabel()
                  + ". Choose another folder or name.";
    }
    if (!m_error.isEmpty()) {
        publish();
        return;
    }

    const auto finish = [this, job] {
        m_app.save(job);
        if (m_baseline && m_baseline->cloud && (!job.cloud || job.cloud->id != m_baseline->cloud->id))
            m_app.forgetCloudSecret(*m_baseline->cloud);
        m_saving = false;
        emit saved();
    };
    if (!job.cloud || m_secret.isEmpty()) {
        finish();
        return;
    }
    m_saving = true;
    publish();
    // On the keyring's queue, which quitting waits for.
    m_app.storeSecret(m_secret, CloudTarget::keychainService, uuidText(job.cloud->id), this,
                      [this, finish](Outcome<> stored) {
                          if (stored) {
                              finish();
                              return;
                          }
                          m_saving = false;
                          m_app.showError("Couldn't save the secret key: " + stored.error());
                          publish();
                      });
}

QString JobEditorState::summary() const
{
    const DumpOptions &options = m_job.options;
    const QString compression =
        options.compression == Compression::none ? "uncompressed" : rawValue(options.compression);
    return counted(options.resolvedThreads(), "thread") + " · " + compression + " · "
           + (options.bytesPerChunk.isEmpty() ? QString("unchunked") : options.bytesPerChunk + " chunks");
}

QString JobEditorState::autoThreadsText() const
{
    const ConnectionProfile *chosen = profile();
    if (!chosen)
        return QString::number(m_job.options.resolvedThreads());
    const QString count = QString::number(BackupEngine::autoThreads(*chosen, QThread::idealThreadCount()));
    return ConnectionProfile::isLocalHost(chosen->host) ? count : count + " — remote server";
}

QString JobEditorState::scheduleCaption() const
{
    const QString when = Agents::runWhileLoggedOut()
                             ? "Runs in the background even when Tovra is closed, and while you are logged out "
                               "(lingering is on)."
                             : "Runs in the background even when Tovra is closed, while you are logged in (lingering "
                               "is off, so not while you are logged out).";
    const QString missed = m_scheduleKind == ScheduleKind::everyHours
                               ? " Runs missed while the computer was off are skipped."
                               : " A run missed while the computer was off catches up when it starts.";
    return when + missed;
}

} // namespace tovra
