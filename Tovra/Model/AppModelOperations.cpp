#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/RecordList.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/Backup/Scheduler.h"
#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Store/Stores.h"

#include <QCoreApplication>

namespace tovra {

using namespace std::chrono_literals;

namespace {

bool sameDestination(const BackupJob &one, const BackupJob &other)
{
    return QDir::cleanPath(one.destinationLabel()) == QDir::cleanPath(other.destinationLabel());
}

QString freeName(BackupJob job, const std::vector<BackupJob> &others)
{
    const auto sharesFolder = [&](const BackupJob &other) { return sameDestination(job, other); };
    const QString wanted = job.name;
    for (int number = 2; std::ranges::any_of(others, sharesFolder); ++number)
        job.name = wanted + ' ' + QString::number(number);
    return job.name;
}

QString kindName(RunRecord::Kind kind)
{
    return kind == RunRecord::Kind::backup ? "Backup" : kind == RunRecord::Kind::restore ? "Restore" : "Import";
}

} // namespace

QString AppModel::cliPath()
{
    return QCoreApplication::applicationDirPath() + "/tovra-cli";
}

const AppModel::ShellStatus &AppModel::shellStatus()
{
    // Finding the program and asking its version take a child process, which a start that needs neither skips.
    if (!m_shellChecked)
        checkShell();
    return m_shellStatus;
}

void AppModel::checkShell()
{
    m_shellChecked = true;
    const auto check = [] {
        using enum ShellStatus::State;
        const QString path = MySQLShell::locate();
        return ShellStatus{ready, MySQLShell::version().value_or("MySQL Shell"), path};
    };
    m_shellCheck = runInBackground(this, check, [this](Outcome<ShellStatus> found) {
        if (assign(m_shellStatus, found ? *found : ShellStatus{ShellStatus::State::missing, found.error()}))
            emit shellStatusChanged();
    });
}

void AppModel::writeJobs()
{
    write(Stores::jobs(), m_jobs, "the backup jobs");
    emit jobsChanged();
}

std::optional<BackupJob> AppModel::sharingDestination(const BackupJob &job) const
{
    for (const BackupJob &other : m_jobs) {
        if (other.id != job.id && sameDestination(job, other))
            return other;
    }
    return std::nullopt;
}

BackupJob AppModel::save(BackupJob job, std::function<void(bool)> scheduled)
{
    if (!findByID(m_jobs, job.id))
        job.name = freeName(job, m_jobs);
    replaceOrAppend(m_jobs, job);
    writeJobs();
    schedule(job, [this, job, scheduled = std::move(scheduled)](const Outcome<> &outcome) {
        // Only the job's latest change is reported, once: an earlier one that it replaced hears how it went.
        if (BackupJob *saved = findByID(m_jobs, job.id); !outcome && saved && *saved == job) {
            // The timer is gone, so the job is paused, whatever it asked for.
            if (saved->enabled && !saved->schedule.isManual()) {
                saved->enabled = false;
                writeJobs();
            }
            showError("Couldn't schedule " + job.name + ": " + outcome.error());
        }
        if (scheduled)
            scheduled(bool(outcome));
    });
    return job;
}

void AppModel::schedule(const BackupJob &job, std::function<void(const Outcome<> &)> done)
{
    auto [entry, isNew] = m_schedules.try_emplace(job.id, nullptr);
    if (isNew)
        entry->second = std::make_unique<LatestChange<BackupJob>>(
            [cli = cliPath()](const BackupJob &latest) { Scheduler::sync(latest, cli); });
    entry->second->give(m_schedulerQueue, this, job, std::move(done));
}

void AppModel::setEnabled(const BackupJob &job, bool enabled)
{
    BackupJob changed = job;
    changed.enabled = enabled;
    save(changed, [this, changed](bool scheduled) {
        if (!scheduled)
            return;
        if (!changed.enabled) {
            show(changed.name + " paused");
            return;
        }
        const QDateTime now = QDateTime::currentDateTime();
        const auto next = changed.schedule.nextRun(now);
        show(changed.name + " resumed — next run " + (next ? relativeTime(*next, now) : QString("soon")));
    });
}

void AppModel::remove(BackupJob job)
{
    // A job without its schedule, which takes the place of any change to it still waiting.
    BackupJob unscheduled = job;
    unscheduled.enabled = false;
    schedule(unscheduled, {});
    removeByID(m_jobs, job.id);
    writeJobs();
    if (job.cloud)
        forgetCloudSecret(*job.cloud);
}

void AppModel::forgetCloudSecret(const CloudTarget &target)
{
    if (std::ranges::any_of(m_jobs, [&](const BackupJob &job) { return job.cloud && job.cloud->id == target.id; }))
        return;
    m_keyringQueue
        .run(
            this, [id = uuidText(target.id)] { Keychain::remove(CloudTarget::keychainService, id); }, [](auto) {})
        .detach();
}

void AppModel::restoreLatest(const BackupJob &job)
{
    if (m_findingDumps.contains(job.id))
        return;
    const auto newest = [job](const TaskContext &task) -> std::optional<DumpInfo> {
        const auto dumps =
            job.cloud ? CloudCatalog::dumps(job, task.stopToken()) : BackupCatalog::dumps(job.jobFolder());
        const auto found = std::ranges::find_if(dumps, &DumpInfo::complete);
        return found == dumps.end() ? std::nullopt : std::optional(*found);
    };
    const auto open = [this, job](Outcome<std::optional<DumpInfo>> dump) {
        m_findingDumps.erase(job.id);
        emit findingDumpsChanged();
        if (!dump)
            showError("Couldn't list cloud backups: " + dump.error());
        else if (!*dump)
            showError(job.cloud ? "No complete backup in the bucket yet" : "No complete backup yet");
        else
            emit AppEvents::shared().openRestore((*dump)->location, job.connectionID);
    };
    m_findingDumps.emplace(job.id, runInBackground(this, newest, open));
    emit findingDumpsChanged();
}

void AppModel::openRestore(const DumpLocation &dump, const QUuid &connectionID)
{
    const auto profile = connection(connectionID);
    if (!profile) {
        showError("The connection of this backup no longer exists.");
        return;
    }
    if (!profile->enabled) {
        open(*profile);
        return;
    }
    if (ConnectionSession *target = session(profile->id)) {
        target->setRestoreDump(dump);
        activate(*target, {WorkspaceTab::Kind::restore}, true);
    }
}

void AppModel::reloadHistory()
{
    m_historyLoad = runInBackground(
        this, [] { return loadHistory(); },
        [this](auto records) {
            if (records && assign(m_history, std::move(*records)))
                emit historyChanged();
        });
}

std::optional<RunRecord> AppModel::lastRun(const BackupJob &job) const
{
    const auto found = std::ranges::find_if(m_history, [&](const RunRecord &record) {
        return record.jobID == job.id && record.status != RunRecord::Status::running;
    });
    return found == m_history.end() ? std::nullopt : std::optional(*found);
}

Operation *AppModel::operation(const BackupJob &job) const
{
    const auto found = std::ranges::find_if(m_operations, [&](const Operation *operation) {
        return operation->jobID == job.id && !operation->isFinished();
    });
    return found == m_operations.end() ? nullptr : *found;
}

void AppModel::runBackup(const BackupJob &job)
{
    const auto profile = connection(job.connectionID);
    if (!profile || operation(job))
        return;
    startOperation(RunRecord::Kind::backup, job.name, job.id,
                   [=](const RunContext &context) { return BackupEngine::run(job, *profile, false, context); });
}

void AppModel::runRestore(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options)
{
    Operation &restore =
        startOperation(RunRecord::Kind::restore, RestoreEngine::title(dump, profile), std::nullopt,
                       [=](const RunContext &context) { return RestoreEngine::run(dump, profile, options, context); });
    onSuccess(restore, profile.id, [](ConnectionSession &session) { session.refreshCatalog(); });
}

void AppModel::runImport(const TableImport &import, const ConnectionProfile &profile)
{
    Operation &started =
        startOperation(RunRecord::Kind::import, ImportEngine::title(import), std::nullopt,
                       [=](const RunContext &context) { return ImportEngine::run(import, profile, context); });
    onSuccess(started, profile.id, [import](ConnectionSession &session) {
        session.refreshCatalog();
        emit session.tableRowsChanged(import.schema, import.table);
    });
}

Operation &AppModel::startOperation(RunRecord::Kind kind, const QString &title, std::optional<QUuid> jobID,
                                    Operation::Engine engine)
{
    auto *operation = new Operation(kind, title, jobID, std::move(engine), this);
    connect(operation, &Operation::finished, this,
            [this, operation](const RunRecord &record) { finish(*operation, record); });
    m_operations.insert(m_operations.begin(), operation);
    emit operationsChanged();
    return *operation;
}

void AppModel::onSuccess(Operation &operation, const QUuid &profileID, std::function<void(ConnectionSession &)> action)
{
    connect(&operation, &Operation::finished, this, [=, this](const RunRecord &record) {
        if (ConnectionSession *session = existingSession(profileID);
            session && record.status == RunRecord::Status::succeeded)
            action(*session);
    });
}

void AppModel::finish(Operation &operation, const RunRecord &record)
{
    reloadHistory();
    // A success with a note, such as rows an import skipped, stays in view as long as a failure.
    if (record.status == RunRecord::Status::succeeded && record.message)
        showLasting(kindName(operation.kind) + " finished — " + operation.title + ". " + *record.message);
    else if (record.status == RunRecord::Status::succeeded)
        show(kindName(operation.kind) + " finished — " + operation.title);
    else if (record.status == RunRecord::Status::cancelled)
        show(record.message.value_or("Cancelled"));
    else
        showError(record.message.value_or("Failed"));
    emit operationsChanged();

    QTimer::singleShot(8s, &operation, [this, &operation] {
        std::erase(m_operations, &operation);
        operation.deleteLater();
        emit operationsChanged();
    });
}

} // namespace tovra
