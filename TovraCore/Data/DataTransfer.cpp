#include "TovraCore/Data/DataTransfer.h"

#include "TovraCore/Base/FindBy.h"
#include "TovraCore/Data/RowCopy.h"
#include "TovraCore/Data/RowStatements.h"
#include "TovraCore/Data/UTCSession.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableDesign.h"
#include "TovraCore/Schema/TableOps.h"
#include "TovraCore/Server/StatementStopper.h"

namespace tovra::DataTransfer {

namespace {

using enum TransferPlan::Existing;

TovraError sameDatabase()
{
    return TovraError::preflight("Source and target are the same database.");
}

/// A named lock is seen by every connection to its server, by whatever address, and by no other.
bool isOneServer(MySQLClient &source, MySQLClient &target)
{
    const QString name = SQL::literal("tovra." + uuidFileName(QUuid::createUuid()));
    if (target.scalar("SELECT GET_LOCK(" + name + ", 0)") != "1")
        throw Error("Couldn't tell whether source and target are the same database.");
    return source.scalar("SELECT IS_USED_LOCK(" + name + ')').has_value();
}

class Transfer
{
public:
    Transfer(const TransferPlan &plan, std::stop_token stop, const Progress &onProgress)
        : m_plan(plan), m_stop(std::move(stop)), m_onProgress(onProgress), m_source(MySQLClient::connect(plan.source)),
          m_target(MySQLClient::connect(plan.target)),
          m_nameCase(m_target->foldsNameCase() ? Qt::CaseInsensitive : Qt::CaseSensitive)
    {}

    TransferResult run()
    {
        const MySQLClient::StopScope sourceScope(*m_source, m_cutOff.token()), targetScope(*m_target, m_cutOff.token());
        try {
            copyAll();
        } catch (const std::exception &error) {
            if (!endedByStop(error, m_stop))
                throw;
            m_result.cancelled = true;
        }
        return m_result;
    }

private:
    void copyAll()
    {
        if (m_plan.sourceDB.compare(m_plan.targetDB, m_nameCase) == 0 && isOneServer(*m_source, *m_target))
            throw sameDatabase();
        prepareSessions();
        for (const TextRow &row : m_target->strings("SELECT TABLE_NAME FROM information_schema.TABLES "
                                                    "WHERE TABLE_SCHEMA = "
                                                    + SQL::literal(m_plan.targetDB)))
            m_existing << field(row, 0);

        for (qsizetype index = 0; index < m_plan.tables.size() && !m_result.cancelled; ++index) {
            if (m_stop.stop_requested())
                m_result.cancelled = true;
            else
                m_result.tables.push_back(transferTable(index));
        }
    }

    void prepareSessions()
    {
        // A mode such as ANSI would change what SHOW CREATE TABLE says. A source that streams waits for the target.
        m_source->query(QString("SET ") + UTCSession::assignment + ", sql_mode = '', net_write_timeout = 3600");
        m_target->query(QString("SET ") + UTCSession::assignment + ", FOREIGN_KEY_CHECKS = 0");
        if (m_plan.createDatabase)
            m_target->query("CREATE DATABASE IF NOT EXISTS " + SQL::ident(m_plan.targetDB));
        m_target->query("USE " + SQL::ident(m_plan.targetDB));
    }

    TransferResult::Table transferTable(qsizetype index)
    {
        const QString &table = m_plan.tables[index];
        if (m_plan.existing == skip && m_existing.contains(table, Qt::CaseInsensitive))
            return {table, 0, "Skipped — already exists"};
        const auto report = [&](const QString &phase, qint64 rows, qint64 estimate) {
            if (m_onProgress)
                m_onProgress({table, index, m_plan.tables.size(), rows, estimate, phase + table});
        };

        report("Creating ", 0, 0);
        const bool exists = m_existing.contains(table, m_nameCase);
        const bool appends = exists && m_plan.existing == append;
        if (exists && !appends && m_plan.copyData) {
            if (auto replaced = replaceWithCopy(table, report))
                return std::move(*replaced);
        }
        if (!appends)
            create(table, exists);
        if (!m_plan.copyData)
            return {table, 0, "Structure only"};

        const auto [rows, stopped] = copyRows(m_plan, table, appends, *m_source, *m_target, m_stop,
                                              [&](qint64 copied, qint64 total) { report("Copying ", copied, total); });
        m_result.cancelled = stopped;
        return {table, rows, stopped ? std::optional<QString>("Stopped part-way") : std::nullopt};
    }

    /// As bytes, since a binary default stands in it unescaped.
    QByteArray sourceDefinition(const QString &table)
    {
        const QueryResult answer = m_source->query(TableOps::showCreate(m_plan.sourceDB, table));
        const QByteArray createSQL = answer.bytes(0, 1).value_or("").toByteArray();
        if (!createSQL.startsWith("CREATE TABLE"))
            throw TovraError::notFound("Table " + table);
        m_target->query(QString("SET sql_mode = '%1'").arg(RowStatements::exactMode));
        return createSQL;
    }

    /// Creates the table and copies its rows under a scratch name, and only then drops the old one and gives the copy
    /// its name and foreign keys, so that rows the target refuses, or a stop, leave the old table as it is. Nothing
    /// where the definition can't be put under another name.
    template <class Report>
    std::optional<TransferResult::Table> replaceWithCopy(const QString &table, const Report &report)
    {
        const QByteArray createSQL = sourceDefinition(table);
        const auto proof = prove(createSQL, table);
        if (!proof)
            return std::nullopt;
        const QString scratch = SQL::qualified(m_plan.targetDB, proof->name);
        CopyOutcome copied;
        try {
            copied = copyRows(
                m_plan, table, false, *m_source, *m_target, m_stop,
                [&](qint64 rows, qint64 total) { report("Copying ", rows, total); }, proof->name);
        } catch (const std::exception &error) {
            if (!endedByStop(error, m_stop)) {
                dropQuietly(scratch);
                throw Error("The target refused the rows of " + table
                            + ", which was left as it is: " + errorText(error));
            }
            copied.stopped = true;
        }
        if (copied.stopped) {
            m_result.cancelled = true;
            dropQuietly(scratch);
            return TransferResult::Table{table, 0, "Stopped — left as it was"};
        }
        m_target->query(TableOps::drop(m_plan.targetDB, table, false));
        try {
            m_target->query("RENAME TABLE " + scratch + " TO " + SQL::qualified(m_plan.targetDB, table));
        } catch (const std::exception &error) {
            throw Error(table + " was dropped, and its copy stays in " + proof->name + ": " + errorText(error));
        }
        if (!proof->foreignKeys.isEmpty())
            m_target->execute("ALTER TABLE " + SQL::qualified(m_plan.targetDB, table).toUtf8() + " ADD "
                              + proof->foreignKeys.join(", ADD "));
        if (createSQL.contains('?') || createSQL.contains("` float"))
            repairDefaults(table);
        return TransferResult::Table{table, copied.rows};
    }

    void dropQuietly(const QString &qualified)
    {
        try {
            m_target->query("DROP TABLE IF EXISTS " + qualified);
        } catch (const std::exception &) {
            // The connection that failed may be gone; the scratch table is named as ours.
        }
    }

    void create(const QString &table, bool replaces)
    {
        const QByteArray createSQL = sourceDefinition(table);
        if (replaces) {
            if (const auto proof = prove(createSQL, table))
                m_target->query(TableOps::drop(m_plan.targetDB, proof->name, false));
            m_target->query(TableOps::drop(m_plan.targetDB, table, false));
            try {
                m_target->execute(createSQL);
            } catch (const std::exception &error) {
                throw Error(table + " was dropped, and the target refused to create it again: " + errorText(error));
            }
        } else {
            m_target->execute(createSQL);
        }
        if (createSQL.contains('?') || createSQL.contains("` float"))
            repairDefaults(table);
    }

    /// A table created under a scratch name, and the foreign keys it was created without.
    struct Proof
    {
        QString name;
        QByteArrayList foreignKeys;
    };

    /// Has the target create the table under a scratch name, without its foreign keys, whose names only one table
    /// of a database may use, so that a CREATE the target refuses fails while the table it replaces is still there.
    /// Nothing where the definition doesn't begin with the table's name.
    std::optional<Proof> prove(const QByteArray &createSQL, const QString &table)
    {
        const QByteArray name = SQL::ident(table).toUtf8();
        if (!createSQL.startsWith("CREATE TABLE " + name))
            return std::nullopt;
        Proof proof{"tovra_proof_" + uuidFileName(QUuid::createUuid()).left(12), {}};
        QByteArrayList lines;
        for (const QByteArray &line : createSQL.mid(13 + name.size()).split('\n')) {
            const QByteArray clause = line.trimmed();
            if (clause.startsWith("CONSTRAINT ") && line.contains(" FOREIGN KEY "))
                proof.foreignKeys << (clause.endsWith(',') ? clause.chopped(1) : clause);
            else
                lines << line;
        }
        QByteArray body = lines.join('\n');
        body.replace(",\n)", "\n)");
        try {
            m_target->execute("CREATE TABLE " + SQL::ident(proof.name).toUtf8() + body);
        } catch (const std::exception &error) {
            throw Error("The target refused to create " + table + ", which was left as it is: " + errorText(error));
        }
        return proof;
    }

    /// SHOW CREATE TABLE has '?' for an emoji in a default, and rounds that of a FLOAT.
    void repairDefaults(const QString &table)
    {
        const TableDesign created = TableDesign::load(*m_target, m_plan.targetDB, table);
        const TableDesign original = TableDesign::load(*m_source, m_plan.sourceDB, table);
        QStringList clauses;
        for (const ColumnDef &column : original.columns) {
            const ColumnDef *copy = findBy(created.columns, &ColumnDef::name, column.name);
            if (copy && column.defaultValue.kind == ColumnDefault::Kind::value
                && copy->defaultValue != column.defaultValue)
                clauses << " ALTER " + SQL::ident(column.name) + " SET DEFAULT "
                               + SQL::literal(column.defaultValue.text);
        }
        if (!clauses.isEmpty())
            m_target->query("ALTER TABLE " + SQL::qualified(m_plan.targetDB, table) + clauses.join(','));
    }

    const TransferPlan &m_plan;
    std::stop_token m_stop;
    /// The page under way may end by itself after a stop. A server that doesn't answer is cut off.
    LateStop m_cutOff{m_stop, std::chrono::seconds(2)};
    const Progress &m_onProgress;
    std::unique_ptr<MySQLClient> m_source;
    std::unique_ptr<MySQLClient> m_target;
    Qt::CaseSensitivity m_nameCase;
    QStringList m_existing;
    TransferResult m_result;
};

} // namespace

TransferResult run(const TransferPlan &plan, std::stop_token stop, const Progress &onProgress)
{
    if (plan.isSameTarget())
        throw sameDatabase();
    return Transfer(plan, std::move(stop), onProgress).run();
}

} // namespace tovra::DataTransfer
