#include "TovraCore/Backup/RestorePlan.h"

namespace tovra {

namespace {

QString quoted(const QString &name)
{
    return '`' + name + '`';
}

/// The made-by-whom of a dump that holds some tables of one database rather than whole databases.
bool holdsTablesOnly(const DumpInfo &dump)
{
    return dump.dumpType == "dumpTables";
}

class Planner
{
public:
    explicit Planner(const RestoreRequest &request)
        : m_request(request), m_target(RestorePlan::targetLabel(request.target))
    {
        RestoreOptions &options = m_plan.options;
        options = request.options;
        options.targetSchema.clear();
        options.includeSchemas.clear();
        options.safetyBackupFolder.clear();
        options.excludeTables.clear();
        options.ignoreExistingObjects = options.replaceExisting = false;
    }

    RestorePlan make()
    {
        const DumpInfo *dump = m_request.dump;
        if (!dump)
            return refuse("Choose a backup");
        if (m_request.target && m_request.listingError)
            return refuse("Couldn't read the databases on " + m_target + ": " + *m_request.listingError);
        if (resume())
            return m_plan;
        if (dump->schemas.size() == 1)
            return dump->schemas[0].isEmpty() ? refuse("Choose a backup") : single(dump->schemas[0]);
        return several();
    }

private:
    const TargetSchemas &schemas() const
    {
        static const TargetSchemas none;
        return m_request.schemas ? *m_request.schemas : none;
    }

    RestorePlan refuse(const QString &problem)
    {
        m_plan.problem = problem;
        m_plan.summary.clear();
        m_plan.destructive = m_plan.resumes = false;
        return m_plan;
    }

    /// The target database of the choices, before anything else is looked at.
    QString chosenTargetSchema() const
    {
        const DumpInfo &dump = *m_request.dump;
        const RestoreChoices &choices = m_request.choices;
        if (dump.schemas.size() != 1)
            return {};
        if (choices.mode == RestoreTargetMode::existing) {
            const auto schema = schemas().find(choices.existingName);
            return schema ? schema->name : QString();
        }
        return choices.newName.isEmpty() ? dump.schemas[0] : choices.newName;
    }

    bool resume()
    {
        if (m_request.options.startOver || !m_request.savedProgress)
            return false;
        const QString targetSchema = chosenTargetSchema();
        if (m_request.dump->schemas.size() == 1 && targetSchema.isEmpty())
            return false;
        const auto saved = m_request.savedProgress(targetSchema);
        if (!saved)
            return false;
        RestoreOptions &options = m_plan.options;
        const int threads = options.threads;
        options = *saved;
        options.threads = threads;
        options.startOver = false;
        m_plan.resumes = true;
        const QStringList list = RestorePlanner::targetSchemas(m_request.dump->schemas, options);
        const QString what = targetSchema.isEmpty() ? "of " + listed(list) + " to " + m_target
                                                    : "into " + quoted(targetSchema) + " on " + m_target;
        if (!saved->replaceExisting) {
            m_plan.summary = "Resumes the interrupted restore " + what + '.';
            return true;
        }
        // What was replaced is gone already, and what is there now is the restore's own: finishing it drops and
        // backs up nothing.
        options.replaceExisting = false;
        options.safetyBackupFolder.clear();
        m_plan.summary = "Finishes the interrupted replacing restore " + what + ". " + formerData(*saved);
        return true;
    }

    /// Where the data went that an interrupted replace dropped.
    static QString formerData(const RestoreOptions &interrupted)
    {
        return interrupted.safetyBackupFolder.isEmpty()
                   ? QString("The data that was there before was deleted without a copy.")
                   : "The data that was there before is in " + interrupted.safetyBackupFolder + '.';
    }

    /// The interrupted replacing load into the plan's target, whose safety dump holds what was there before it;
    /// nothing when this replace drops a database that that load had left alone, whose data is the user's.
    std::optional<RestoreOptions> interruptedReplace() const
    {
        const auto saved =
            m_request.savedProgress ? m_request.savedProgress(m_plan.options.targetSchema) : std::nullopt;
        if (!saved || !saved->replaceExisting
            || !RestorePlanner::replacedBefore(m_replaced, m_request.dump->schemas, *saved))
            return std::nullopt;
        return saved;
    }

    void replace(const QString &what)
    {
        m_plan.options.replaceExisting = true;
        // A backup of what an interrupted load left would be no copy of the data that was there.
        if (m_request.choices.backupFirst && !interruptedReplace())
            m_plan.options.safetyBackupFolder = m_request.safetyFolder;
        m_plan.destructive = true;
        m_plan.summary = what;
    }

    QString backupSentence(const QString &what) const
    {
        if (const auto earlier = interruptedReplace())
            return "What is there now is what an interrupted restore left, so nothing is backed up again. "
                   + formerData(*earlier);
        return m_request.choices.backupFirst
                   ? "The current data is backed up first, and put back if the load fails."
                   : "The current data will be permanently deleted. A load that fails leaves " + what + " empty.";
    }

    /// Leaves out the dump's tables that the database already has, and returns how many are left to add; nothing
    /// when the dump doesn't list its tables.
    std::optional<qint64> exclude(const QString &source, const TargetSchemaInfo &target)
    {
        const auto dumped = m_request.dump->tables.find(source);
        if (dumped == m_request.dump->tables.end())
            return std::nullopt;
        const QStringList excluded = RestorePlanner::existingTables(*dumped, source, target, schemas().foldsCase);
        m_plan.options.excludeTables << excluded;
        return dumped->size() - excluded.size();
    }

    RestorePlan single(const QString &source)
    {
        const RestoreChoices &choices = m_request.choices;
        RestoreOptions &options = m_plan.options;
        if (choices.mode == RestoreTargetMode::fresh) {
            const QString name = choices.newName.isEmpty() ? source : choices.newName;
            options.targetSchema = name;
            if (!RestorePlanner::isValidName(name))
                return refuse("Enter a valid database name");
            if (schemas().find(name))
                return refuse(quoted(name) + " already exists — pick another name or choose Existing database");
            m_plan.summary = "Creates a new database " + quoted(name) + " on " + m_target + " from this backup.";
            return m_plan;
        }

        const auto schema = schemas().find(choices.existingName);
        if (!schema)
            return refuse("Choose a database");
        const QString name = quoted(schema->name);
        options.targetSchema = schema->name;
        if (schema->isEmpty()) {
            m_plan.summary = "Restores into the empty database " + name + " on " + m_target + '.';
        } else if (choices.conflict != RestoreConflict::replace) {
            options.ignoreExistingObjects = true;
            const auto added = exclude(source, *schema);
            if (added == 0)
                return refuse("Nothing to add — every table of the backup is already in " + name);
            m_plan.summary = (added ? "Adds " + counted(*added, "table") : QString("Adds tables"))
                             + " from the backup into " + name + " on " + m_target + "; its "
                             + counted(schema->tables, "existing table") + (schema->tables == 1 ? " is" : " are")
                             + " left untouched.";
        } else if (holdsTablesOnly(*m_request.dump)) {
            m_replaced = {schema->name};
            const QStringList tables = m_request.dump->tables.value(source);
            replace("Replaces " + counted(tables.size(), "table") + " of " + name + " on " + m_target + " ("
                    + listed(tables) + ") with the backup; its other tables stay. "
                    + backupSentence("those tables of " + name));
        } else {
            m_replaced = {schema->name};
            replace("Replaces " + name + " on " + m_target + " (" + counted(schema->tables, "table")
                    + ") with the backup. " + backupSentence(name));
        }
        return m_plan;
    }

    RestorePlan several()
    {
        const DumpInfo &dump = *m_request.dump;
        const RestoreChoices &choices = m_request.choices;
        RestoreOptions &options = m_plan.options;
        QStringList chosen, existing;
        const QSet<QString> selected(choices.selected.begin(), choices.selected.end());
        for (const QString &name : dump.schemas) {
            if (!selected.contains(name))
                continue;
            chosen << name;
            if (schemas().holdsTables(name))
                existing << name;
        }
        if (chosen.isEmpty())
            return refuse("Select at least one database");

        QStringList list = chosen;
        QString suffix;
        if (!existing.isEmpty()) {
            switch (choices.conflict) {
            case RestoreConflict::skip:
                for (const QString &name : existing)
                    list.removeOne(name);
                suffix = " Skips " + listed(existing) + " (already there).";
                break;
            case RestoreConflict::merge: {
                options.ignoreExistingObjects = true;
                std::optional<qint64> added = 0;
                for (const QString &name : existing) {
                    const auto count = exclude(name, *schemas().find(name));
                    added = added && count ? std::optional(*added + *count) : std::nullopt;
                }
                if (added == 0 && existing.size() == chosen.size())
                    return refuse("Nothing to add — every table of the backup is already on " + m_target);
                suffix = " Existing tables in " + listed(existing) + " are left untouched"
                         + (added ? "; " + counted(*added, "missing table") + (*added == 1 ? " is" : " are") + " added."
                                  : QString("."));
                break;
            }
            case RestoreConflict::replace:
                m_replaced = existing;
                replace({});
                suffix = " Replaces " + listed(existing)
                         + (interruptedReplace()  ? ". " + backupSentence({})
                            : choices.backupFirst ? " after backing them up, and puts them back if the load fails."
                                                  : " — current data will be permanently deleted. A load that fails "
                                                    "leaves "
                                                        + listed(existing) + " empty.");
                break;
            }
        }
        if (list.isEmpty())
            return refuse("Nothing left to restore — every selected database already exists");
        if (list.size() != dump.schemas.size())
            options.includeSchemas = list;
        m_plan.summary =
            "Restores " + counted(list.size(), "database") + " (" + listed(list) + ") to " + m_target + '.' + suffix;
        return m_plan;
    }

    const RestoreRequest &m_request;
    const QString m_target;
    RestorePlan m_plan;
    QStringList m_replaced; ///< the databases that a replace drops
};

} // namespace

RestorePlan RestorePlan::make(const RestoreRequest &request)
{
    return Planner(request).make();
}

QString RestorePlan::targetLabel(const ConnectionProfile *target)
{
    if (!target)
        return "the server";
    if (target->environment == ConnectionEnvironment::none)
        return target->displayName();
    return target->displayName() + " (" + label(target->environment) + ')';
}

QString RestorePlan::confirmPhrase(const RestoreRequest &request) const
{
    if (!destructive)
        return request.target ? request.target->displayName() : QString();
    if (!request.dump || request.dump->schemas.size() != 1)
        return "REPLACE";
    // The very name the server holds, so that "Shop" is never typed to replace "shop".
    return options.targetSchema;
}

NameStatus nameStatus(const QString &name, const TargetSchemas &schemas)
{
    if (!RestorePlanner::isValidName(name))
        return NameStatus::invalid;
    return schemas.find(name) ? NameStatus::taken : NameStatus::available;
}

} // namespace tovra
