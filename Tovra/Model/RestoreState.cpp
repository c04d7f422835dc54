#include "Tovra/Model/RestoreState.h"

#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/DumpInspector.h"
#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <QDir>

namespace tovra {

namespace {

/// The pause in typing or clicking after which the preflight runs.
constexpr auto preflightDelay = std::chrono::milliseconds(300);

DumpInfo inspect(const DumpLocation &location, std::stop_token stop)
{
    return location.cloud ? CloudCatalog::inspect(S3Client(*location.cloud, std::nullopt, stop), location.path)
                          : DumpInspector::inspect(location.path);
}

struct Targets
{
    TargetSchemas schemas;
    QMap<QString, RestoreOptions> saved;
};

/// Runs one statement on a connection of its own, and says how that went in words for a toast.
std::optional<QString> runOnTarget(const ConnectionProfile &profile, const QString &statement, std::stop_token stop)
{
    std::unique_ptr<MySQLClient> client;
    try {
        client = RestorePlanner::connect(profile, stop);
    } catch (const std::exception &error) {
        return "Couldn't connect to " + profile.displayName() + ", so nothing was changed: " + errorText(error);
    }
    try {
        const OriginScope origin(QueryOrigin::action);
        client->query(statement);
    } catch (const std::exception &error) {
        return "Couldn't apply the fix (setting a global variable needs " + client->flavor().setGlobalPrivilege()
               + "): " + errorText(error);
    }
    return std::nullopt;
}

} // namespace

RestoreState::RestoreState(AppModel &app, std::optional<QUuid> initialTarget, QObject *parent)
    : QObject(parent), m_app(app), m_initialTarget(std::move(initialTarget))
{
    m_preflightDue.setSingleShot(true);
    m_preflightDue.setInterval(preflightDelay);
    connect(&m_preflightDue, &QTimer::timeout, this, &RestoreState::runPreflight);
    connect(&app, &AppModel::connectionsChanged, this, [this] {
        reloadIfMoved();
        emit changed();
    });
    connect(&app, &AppModel::operationsChanged, this, &RestoreState::restoresChanged);
    connect(&app, &AppModel::shellStatusChanged, this, &RestoreState::changed);
    m_restoring = std::ranges::any_of(app.operations(), [](const Operation *op) {
        return op->kind == RunRecord::Kind::restore && !op->isFinished();
    });
}

QString RestoreState::safetyFolder()
{
    QString folder = Settings::shared().get(Preferences::lastBackupFolder);
    if (folder.isEmpty())
        folder = QDir::home().filePath("MySQL Backups");
    return QDir(folder).filePath("Safety backups");
}

void RestoreState::open(const DumpLocation &location)
{
    m_dumpError.clear();
    m_opening = runInBackground(
        this, [location](const TaskContext &context) { return inspect(location, context.stopToken()); },
        [this](Outcome<DumpInfo> info) {
            ++m_targetsVersion;
            m_checks.clear();
            if (info) {
                m_dump = std::move(*info);
            } else {
                m_dump.reset();
                m_dumpError = info.error();
            }
            reloadIfMoved();
            emit changed();
        });
    emit changed();
}

void RestoreState::closeDump()
{
    ++m_targetsVersion;
    m_opening = {};
    m_dump.reset();
    m_checks.clear();
    reloadIfMoved();
    emit changed();
}

std::optional<ConnectionProfile> RestoreState::target() const
{
    const std::optional<QUuid> id = m_targetID ? m_targetID : m_initialTarget;
    return id ? m_app.connection(*id) : std::nullopt;
}

std::optional<QUuid> RestoreState::shownTargetID() const
{
    if (const auto profile = target())
        return profile->id;
    if (m_app.connections().empty())
        return std::nullopt;
    return m_app.connections().front().id;
}

void RestoreState::setTarget(const QUuid &profileID)
{
    m_targetID = profileID;
    reloadIfMoved();
    emit changed();
}

void RestoreState::setChoices(const RestoreChoices &choices)
{
    m_choices = choices;
    changedAndCheck();
}

void RestoreState::setOptions(const RestoreOptions &options)
{
    m_options = options;
    changedAndCheck();
}

void RestoreState::changedAndCheck()
{
    schedulePreflight();
    emit changed();
}

RestoreRequest RestoreState::request() const
{
    return {
        .dump = m_dump ? &*m_dump : nullptr,
        .schemas = &m_schemas,
        .listingError = m_listingError,
        .choices = m_choices,
        .options = m_options,
        .safetyFolder = safetyFolder(),
        .savedProgress = [saved = m_saved](const QString &targetSchema) -> std::optional<RestoreOptions> {
            const auto found = saved.find(targetSchema);
            return found == saved.end() ? std::nullopt : std::optional(*found);
        },
    };
}

RestorePlan RestoreState::plan() const
{
    const auto profile = target();
    PlanInputs inputs{m_choices, m_options,        m_dump ? std::optional(m_dump->location) : std::nullopt,
                      profile,   m_targetsVersion, safetyFolder()};
    if (m_lastPlan && m_lastPlan->first == inputs)
        return m_lastPlan->second;
    RestoreRequest plain = request();
    plain.target = profile ? &*profile : nullptr;
    m_lastPlan.emplace(std::move(inputs), RestorePlan::make(plain));
    return m_lastPlan->second;
}

bool RestoreState::blocked() const
{
    return std::ranges::any_of(
        m_checks, [](const PreflightCheck &check) { return check.level == PreflightCheck::Level::blocker; });
}

bool RestoreState::canResume() const
{
    const RestorePlan current = plan();
    return current.resumes && !current.destructive;
}

QString RestoreState::confirmPhrase() const
{
    const auto profile = target();
    RestoreRequest plain = request();
    plain.target = profile ? &*profile : nullptr;
    return RestorePlan::make(plain).confirmPhrase(plain);
}

bool RestoreState::needsTypedConfirmation() const
{
    const auto profile = target();
    return plan().destructive || (profile && profile->environment == ConnectionEnvironment::production);
}

std::optional<QString> RestoreState::whyNotReady() const
{
    if (const RestorePlan current = plan(); current.problem)
        return current.problem;
    if (blocked())
        return "Preflight found a problem that stops the restore";
    if (m_restoring)
        return "A restore is running";
    if (!target())
        return "Choose a connection";
    if (isChecking())
        return "Checking the target…";
    if (isLoadingTargets())
        return "Reading the target's databases…";
    if (m_app.shellStatus().state != AppModel::ShellStatus::State::ready)
        return "MySQL Shell isn't ready";
    return std::nullopt;
}

QString RestoreState::targetsKey() const
{
    const auto profile = target();
    if (!profile || !m_dump)
        return {};
    return RestoreEngine::endpoint(*profile) + '|' + m_dump->location.url();
}

QString RestoreState::preflightKey() const
{
    const QString targets = targetsKey();
    if (targets.isEmpty())
        return {};
    // What the preflight reads of the plan, so that a change to any of it checks again: the databases restored
    // decide which files of the dump are read through; what becomes of existing tables whether they are in the way;
    // where the safety backup goes, and of which databases, whether there is room for it.
    const RestoreOptions options = plan().options;
    QStringList key{targets, options.targetSchema};
    key << options.includeSchemas;
    if (options.ignoreExistingObjects)
        key << "ignore";
    if (options.replaceExisting)
        key << "replace" << options.safetyBackupFolder;
    return key.join('|');
}

void RestoreState::reloadIfMoved()
{
    if (targetsKey() != m_targetsKey)
        loadTargets();
    schedulePreflight();
}

void RestoreState::loadTargets()
{
    ++m_targetsVersion;
    m_targetsKey = targetsKey();
    m_schemas = {};
    m_saved.clear();
    m_listingError.reset();
    const auto profile = target();
    if (m_targetsKey.isEmpty() || !profile) {
        m_loadingTargets = {};
        return;
    }
    m_loadingTargets = runInBackground(
        this,
        [profile = *profile, location = m_dump->location](const TaskContext &context) {
            Targets targets{.saved = RestoreEngine::savedProgress(location, profile)};
            targets.schemas = RestorePlanner::schemas(*RestorePlanner::connect(profile, context.stopToken()));
            return targets;
        },
        [this](Outcome<Targets> targets) {
            ++m_targetsVersion;
            if (targets) {
                m_schemas = std::move(targets->schemas);
                m_saved = std::move(targets->saved);
                preset(m_schemas, m_saved);
            } else {
                m_listingError = targets.error();
            }
            schedulePreflight();
            emit changed();
        });
}

void RestoreState::preset(const TargetSchemas &schemas, const QMap<QString, RestoreOptions> &saved)
{
    RestoreChoices choices{.conflict = RestoreConflict::merge, .backupFirst = true};
    const QStringList &dumped = m_dump->schemas;
    if (dumped.size() == 1) {
        const QString &source = dumped[0];
        choices.newName = RestorePlanner::suggestedName(source, schemas.names());
        if (const auto same = schemas.find(source)) {
            choices.existingName = same->name;
        } else {
            QStringList names = schemas.names();
            names.sort();
            const auto user = std::ranges::find_if(
                names, [](const QString &name) { return !SchemaCatalog::systemSchemas().contains(name); });
            choices.existingName = user == names.end() ? QString() : *user;
        }
    } else {
        choices.selected = dumped;
        choices.conflict = RestoreConflict::skip;
    }

    // An interrupted restore comes back as it was chosen, so that the start carries it on.
    for (const RestoreOptions &options : saved) {
        if (dumped.size() == 1 && !options.targetSchema.isEmpty()) {
            if (const auto schema = schemas.find(options.targetSchema)) {
                choices.mode = RestoreTargetMode::existing;
                choices.existingName = schema->name;
                // Starting an interrupted replace over replaces what it left, not the data it backed up.
                if (options.replaceExisting)
                    choices.conflict = RestoreConflict::replace;
            } else {
                choices.newName = options.targetSchema;
            }
        } else if (dumped.size() != 1 && options.targetSchema.isEmpty()) {
            choices.selected = options.includeSchemas.isEmpty() ? dumped : options.includeSchemas;
            choices.conflict = options.replaceExisting         ? RestoreConflict::replace
                               : options.ignoreExistingObjects ? RestoreConflict::merge
                                                               : RestoreConflict::skip;
        } else {
            continue;
        }
        m_options.deferIndexes = options.deferIndexes;
        m_options.analyzeTables = options.analyzeTables;
        m_options.ignoreVersion = options.ignoreVersion;
        m_options.loadUsers = options.loadUsers;
        m_options.startOver = false;
        break;
    }
    m_choices = choices;
}

void RestoreState::schedulePreflight()
{
    const QString key = preflightKey();
    if (key == m_preflightKey)
        return;
    m_preflightKey = key;
    m_checking = {};
    if (key.isEmpty()) {
        m_preflightDue.stop();
        m_checks.clear();
    } else {
        m_preflightDue.start();
    }
}

void RestoreState::recheck()
{
    m_preflightDue.stop();
    runPreflight();
    emit changed();
}

void RestoreState::runPreflight()
{
    const auto profile = target();
    if (!profile || !m_dump) {
        m_checks.clear();
        emit changed();
        return;
    }
    m_checking = runInBackground(
        this,
        [dump = *m_dump, profile = *profile, options = plan().options](const TaskContext &context) {
            return Preflight::restore(dump, profile, options, context.stopToken());
        },
        [this](Outcome<std::vector<PreflightCheck>> checks) {
            m_checks = checks ? std::move(*checks) : std::vector<PreflightCheck>{};
            if (m_options.skipBinlog && std::ranges::any_of(m_checks, &PreflightCheck::keepsBinlog))
                m_options.skipBinlog = false;
            emit changed();
        });
    emit changed();
}

void RestoreState::applyFix(const PreflightCheck &check)
{
    const auto profile = target();
    if (!profile || !check.fix)
        return;
    if (profile->readOnly) {
        m_app.showError("Read-only connection: the fix changes the server's settings, so it wasn't applied.");
        return;
    }
    m_fixing = runInBackground(
        this,
        [profile = *profile, statement = *check.fix](const TaskContext &context) {
            return runOnTarget(profile, statement, context.stopToken());
        },
        [this, check, id = profile->id](Outcome<std::optional<QString>> failure) {
            const std::optional<QString> error = failure ? *failure : failure.error();
            if (error) {
                m_app.showError(*error);
            } else {
                m_app.show("Applied: " + *check.fix);
                if (check.undo)
                    m_undo = Undo{id, check.title, *check.undo};
            }
            recheck();
        });
}

void RestoreState::undo()
{
    const auto undo = std::exchange(m_undoOffer, std::nullopt);
    const auto profile = undo ? m_app.connection(undo->profileID) : std::nullopt;
    if (!profile)
        return;
    m_fixing = runInBackground(
        this,
        [profile = *profile, statement = undo->statement](const TaskContext &context) {
            return runOnTarget(profile, statement, context.stopToken());
        },
        [this, statement = undo->statement](Outcome<std::optional<QString>> failure) {
            const std::optional<QString> error = failure ? *failure : failure.error();
            if (error)
                m_app.showError(*error);
            else
                m_app.show("Applied: " + statement);
            recheck();
        });
    emit changed();
}

void RestoreState::freeze()
{
    const auto profile = target();
    m_frozen = Frozen{plan(), profile ? RestoreEngine::endpoint(*profile) : QString(), profile ? profile->id : QUuid()};
}

std::optional<QString> RestoreState::start()
{
    const auto frozen = std::exchange(m_frozen, std::nullopt);
    const auto profile = target();
    if (!frozen || !profile || !m_dump)
        return "Nothing was started: choose a backup and a connection first.";
    if (profile->id != frozen->targetID || RestoreEngine::endpoint(*profile) != frozen->endpoint)
        return "Nothing was started: the connection changed while this was open. Check the plan and start again.";
    if (plan() != frozen->plan)
        return "Nothing was started: the plan changed while this was open. Check it and start again.";
    if (const auto reason = whyNotReady())
        return "Nothing was started: " + *reason + '.';
    m_app.runRestore(m_dump->location, *profile, frozen->plan.options);
    m_options.startOver = false;
    emit changed();
    return std::nullopt;
}

void RestoreState::restoresChanged()
{
    const bool running = std::ranges::any_of(m_app.operations(), [](const Operation *op) {
        return op->kind == RunRecord::Kind::restore && !op->isFinished();
    });
    if (running == m_restoring)
        return;
    m_restoring = running;
    if (!running) {
        // What the restore made now exists, and the choices start again from there.
        loadTargets();
        m_preflightKey.clear();
        schedulePreflight();
        if (m_undo) {
            m_undoOffer = std::exchange(m_undo, std::nullopt);
            emit undoOffered();
        }
    }
    emit changed();
}

} // namespace tovra
