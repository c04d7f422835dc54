#include "TovraCore/Backup/Replacement.h"

#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/Backup/DumpReading.h"
#include "TovraCore/Backup/Preflight.h"
#include "TovraCore/Backup/RestorePlanner.h"
#include "TovraCore/SQL/Quoting.h"

namespace tovra {

namespace {

[[noreturn]] void refuse(const QString &reason)
{
    throw TovraError::preflight("Nothing was replaced: " + reason);
}

void requireLoadable(const DumpInfo &dump, const ConnectionProfile &profile, const RestoreOptions &options,
                     const RunContext &context)
{
    const QStringList sources = options.includeSchemas.isEmpty() ? dump.schemas : options.includeSchemas;
    for (const QString &name : sources) {
        if (!dump.schemas.contains(name))
            refuse("the dump doesn't hold " + SQL::ident(name) + '.');
    }
    if (!options.targetSchema.isEmpty() && sources.size() != 1)
        refuse("exactly one database of the dump can be restored as " + SQL::ident(options.targetSchema) + '.');

    // Of the dump, the databases that are restored; the binary log is no obstacle, since the load retries with it.
    RestoreOptions checked = options;
    checked.skipBinlog = false;
    for (const PreflightCheck &check : Preflight::restore(dump, profile, checked, context.stop)) {
        context.throwIfStopped();
        if (check.level == PreflightCheck::Level::blocker)
            refuse(check.title + ". " + check.detail);
    }
}

/// The name becomes a folder's, and those end at 255 bytes.
QString safetyJobName(const QStringList &schemas)
{
    QString name = "Before restore " + schemas.join(", ");
    for (qsizetype length = 200; name.toLower().toUtf8().size() > 200; --length)
        name = firstCharacters(name, length);
    return name;
}

} // namespace

Replacement::Replacement(const DumpInfo &dump, ConnectionProfile profile, const RestoreOptions &options,
                         RunContext context)
    : m_profile(std::move(profile)), m_context(std::move(context)), m_safetyFolder(options.safetyBackupFolder)
{
    requireLoadable(dump, m_profile, options, m_context);
    const TargetSchemas existing = RestorePlanner::schemas(*RestorePlanner::connect(m_profile, m_context.stop));
    if (dump.dumpType == "dumpTables") {
        m_level = Level::tables;
        const QString source = dump.schemas.value(0);
        const auto schema = existing.find(options.targetSchema.isEmpty() ? source : options.targetSchema);
        if (!schema)
            return;
        m_tables = RestorePlanner::namesAlsoIn(schema->tableNames, dump.tables.value(source), existing.foldsCase);
        if (!m_tables.isEmpty())
            m_schemas << schema->name;
        m_dumpTables = dump.tables.value(source);
        m_before = present();
        return;
    }
    for (const QString &name : RestorePlanner::targetSchemas(dump.schemas, options)) {
        if (const auto schema = existing.find(name))
            m_schemas << schema->name;
        else
            m_added << name;
    }
    m_schemas.removeDuplicates();
    m_before = present();
}

QString Replacement::backUp() const
{
    if (m_schemas.isEmpty() || m_safetyFolder.isEmpty())
        return {};
    m_context.throwIfStopped();
    m_context.announce("Backing up current data before replacing");
    const BackupScope scope = m_level == Level::tables ? BackupScope{BackupScope::Tables{m_schemas[0], m_tables}}
                                                       : BackupScope{BackupScope::Schemas{m_schemas}};
    const BackupJob job{.name = safetyJobName(m_schemas),
                        .connectionID = m_profile.id,
                        .scope = scope,
                        .destination = m_safetyFolder,
                        .retention = {.keepLast = 0}};
    const RunRecord backup = BackupEngine::run(job, m_profile, false, {m_context.stop, m_context.onProgress});
    if (backup.status != RunRecord::Status::succeeded)
        throw TovraError::preflight("Safety backup failed, so nothing was replaced: "
                                    + backup.message.value_or("unknown error"));
    // It is what a failed load is undone from.
    if (const QStringList damage = DumpReading::read({backup.path}, {}, m_context.stop).damage; !damage.isEmpty())
        throw TovraError::preflight("The safety backup in " + backup.path
                                    + " doesn't read back, so nothing was replaced: " + damage.join(' '));
    return backup.path;
}

void Replacement::clearFailedLoad() const
{
    QStringList statements;
    if (m_level == Level::tables) {
        if (m_schemas.isEmpty())
            return;
        m_context.announce("Removing what the failed load left in " + m_schemas[0]);
        for (const QString &table : m_dumpTables)
            statements << "DROP TABLE IF EXISTS " + SQL::qualified(m_schemas[0], table);
    } else {
        m_context.announce("Removing what the failed load left in " + (m_schemas + m_added).join(", "));
        for (const QString &name : m_schemas + m_added)
            statements << "DROP DATABASE IF EXISTS " + SQL::ident(name);
    }
    run(statements);
}

QStringList Replacement::present() const
{
    const auto client = RestorePlanner::connect(m_profile, m_context.stop);
    const TargetSchemas now = RestorePlanner::schemas(*client);
    const QSet<QString> tables(m_tables.begin(), m_tables.end());
    QStringList names;
    for (const QString &name : m_schemas) {
        const auto schema = now.find(name);
        if (!schema)
            continue;
        for (const QString &table : schema->tableNames) {
            if (m_level == Level::databases || tables.contains(table))
                names << SQL::qualified(schema->name, table);
        }
    }
    // And the stored programs that go with them: a database's routines, events and triggers, or the triggers of
    // the tables. information_schema compares names without regard to case, so they are told apart here.
    const QString programs =
        "SELECT TRIGGER_SCHEMA, 'TRIGGER', TRIGGER_NAME, EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS"
        + QString(m_level == Level::tables
                      ? ""
                      : " UNION ALL SELECT ROUTINE_SCHEMA, ROUTINE_TYPE, ROUTINE_NAME, NULL FROM "
                        "information_schema.ROUTINES UNION ALL SELECT EVENT_SCHEMA, 'EVENT', EVENT_NAME, NULL FROM "
                        "information_schema.EVENTS");
    for (const TextRow &row : client->strings(programs)) {
        const QString schema = row[0].value_or(QString());
        const bool isOurs = m_level == Level::tables
                                ? schema == m_schemas.value(0) && tables.contains(row[3].value_or(QString()))
                                : m_schemas.contains(schema);
        if (isOurs)
            names << row[1].value_or(QString()) + ' ' + SQL::qualified(schema, row[2].value_or(QString()));
    }
    names.sort();
    return names;
}

bool Replacement::isAsBefore() const
{
    return present() == m_before;
}

QString Replacement::subject() const
{
    QStringList quoted;
    for (const QString &name : m_schemas)
        quoted << SQL::ident(name);
    if (m_level == Level::tables)
        return "the tables " + listed(m_tables) + " of " + quoted.value(0) + " are";
    return listed(quoted) + (quoted.size() == 1 ? " is" : " are");
}

void Replacement::drop() const
{
    if (m_schemas.isEmpty())
        return;
    QStringList statements;
    if (m_level == Level::tables) {
        m_context.announce("Dropping " + m_tables.join(", ") + " of " + m_schemas[0]);
        for (const QString &table : m_tables)
            statements << "DROP TABLE " + SQL::qualified(m_schemas[0], table);
    } else {
        m_context.announce("Dropping " + m_schemas.join(", "));
        for (const QString &name : m_schemas)
            statements << "DROP DATABASE " + SQL::ident(name);
    }
    run(statements);
}

void Replacement::run(const QStringList &statements) const
{
    // A new connection: the server would have closed one that sat idle through a long backup or load. It ends here,
    // so the tables of the dump may be dropped in any order, whatever refers to them.
    const auto client = RestorePlanner::connect(m_profile, m_context.stop);
    if (m_level == Level::tables)
        client->query("SET SESSION foreign_key_checks = 0");
    for (const QString &statement : statements) {
        m_context.throwIfStopped();
        try {
            // The statement may wait for a long time behind another session's transaction.
            const MySQLClient::StopScope stoppable(*client, m_context.stop);
            client->query(statement);
        } catch (const Error &) {
            m_context.throwIfStopped();
            throw;
        }
    }
}

} // namespace tovra
