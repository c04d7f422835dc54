#include "Tovra/Model/DataCompareState.h"

#include "Tovra/Model/Assign.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"
#include "TovraCore/Store/QueryOrigin.h"

namespace tovra {

namespace {

QStringList baseTables(MySQLClient &client, const QString &database)
{
    QStringList names;
    for (const TextRow &row : client.strings("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                             + SQL::literal(database)
                                             + " AND TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED') "
                                               "ORDER BY TABLE_NAME"))
        names << field(row, 0);
    return names;
}

QStringList triggeredTables(MySQLClient &client, const QString &database)
{
    QStringList names;
    for (const TextRow &row : client.strings("SELECT DISTINCT EVENT_OBJECT_TABLE FROM information_schema.TRIGGERS "
                                             "WHERE EVENT_OBJECT_SCHEMA = "
                                             + SQL::literal(database) + " ORDER BY 1"))
        names << field(row, 0);
    return names;
}

QStringList versionedTables(MySQLClient &client, const QString &database)
{
    QStringList names;
    for (const TextRow &row : client.strings("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                             + SQL::literal(database) + " AND TABLE_TYPE = 'SYSTEM VERSIONED'"))
        names << field(row, 0);
    return names;
}

std::vector<std::pair<QString, QString>> references(MySQLClient &client, const QString &database)
{
    std::vector<std::pair<QString, QString>> pairs;
    for (const TextRow &row :
         client.strings("SELECT TABLE_NAME, REFERENCED_TABLE_NAME FROM information_schema.REFERENTIAL_CONSTRAINTS "
                        "WHERE CONSTRAINT_SCHEMA = "
                        + SQL::literal(database) + " AND UNIQUE_CONSTRAINT_SCHEMA = " + SQL::literal(database)))
        pairs.emplace_back(field(row, 0), field(row, 1));
    return pairs;
}

int group(const TableDataDiff &diff)
{
    return diff.skipped ? 2 : diff.isIdentical() ? 1 : 0;
}

} // namespace

namespace DataSync {

QStringList childrenFirst(const QStringList &tables, const std::vector<std::pair<QString, QString>> &references)
{
    QStringList ordered;
    QSet<QString> placed, visiting;
    const std::function<void(const QString &)> place = [&](const QString &table) {
        if (placed.contains(table) || visiting.contains(table))
            return;
        visiting << table;
        for (const auto &[child, parent] : references) {
            if (parent == table && child != table && tables.contains(child))
                place(child);
        }
        visiting.remove(table);
        placed << table;
        ordered << table;
    };
    for (const QString &table : tables)
        place(table);
    return ordered;
}

namespace {

/// What one table's sync runs in its transaction, with the statements that prepare and restore the session.
struct TableScript
{
    QString prepare;
    QString restore;
    QStringList transaction;
    bool deletes = false;
};

/// Reads the source's rows for the diff's keys now. The deletes run with foreign-key checks on, so that the
/// server refuses or cascades them as it would any other; the rows are written with the checks off.
TableScript tableScript(const TableDataDiff &diff, const DataCompare::Side &source, const DataCompare::Side &target,
                        bool includeDeletes)
{
    QStringList statements = DataCompare::syncScript({diff}, source, target, {.includeDeletes = includeDeletes});
    TableScript script{statements.first(), statements.last()};
    statements = statements.mid(1, statements.size() - 2);
    const auto writes =
        std::ranges::stable_partition(statements, [](const QString &sql) { return sql.startsWith("DELETE "); });
    const qsizetype deleteCount = statements.size() - std::ssize(writes);
    if (deleteCount > 0) {
        script.transaction << "SET FOREIGN_KEY_CHECKS = 1" << statements.mid(0, deleteCount)
                           << "SET FOREIGN_KEY_CHECKS = 0";
    }
    script.transaction << statements.mid(deleteCount);
    script.deletes = deleteCount > 0;
    return script;
}

struct Connections
{
    std::unique_ptr<MySQLClient> from;
    std::unique_ptr<MySQLClient> to;
    DataCompare::Side source;
    DataCompare::Side target;
    QStringList order; ///< the tables, each before those it references

    Connections(const Endpoint &sourceEnd, const Endpoint &targetEnd, const std::vector<TableDataDiff> &diffs)
        : from(MySQLClient::connect(*sourceEnd.profile)),
          to(MySQLClient::connect(*targetEnd.profile)), source{*from, sourceEnd.database}, target{*to,
                                                                                                  targetEnd.database}
    {
        QStringList names;
        for (const TableDataDiff &diff : diffs)
            names << diff.table;
        order = childrenFirst(names, references(*to, targetEnd.database));
    }

    const TableDataDiff &diff(const std::vector<TableDataDiff> &diffs, const QString &table) const
    {
        return *std::ranges::find(diffs, table, &TableDataDiff::table);
    }
};

} // namespace

QStringList script(const Endpoint &source, const Endpoint &target, const std::vector<TableDataDiff> &diffs,
                   bool includeDeletes)
{
    const Connections ends(source, target, diffs);
    QStringList statements;
    QString restore;
    for (const QString &table : ends.order) {
        const TableScript part = tableScript(ends.diff(diffs, table), ends.source, ends.target, includeDeletes);
        if (statements.isEmpty())
            statements << part.prepare;
        restore = part.restore;
        statements << "START TRANSACTION" << part.transaction << "COMMIT";
    }
    if (!statements.isEmpty())
        statements << restore;
    return statements;
}

DataCompareState::SyncReport run(const Endpoint &source, const Endpoint &target,
                                 const std::vector<TableDataDiff> &diffs, bool includeDeletes)
{
    const Connections ends(source, target, diffs);
    MySQLClient &to = *ends.to;
    DataCompareState::SyncReport report;
    std::optional<QString> restore;
    for (const QString &table : ends.order) {
        if (report.stoppedAtDelete) {
            report.untouched << table;
            continue;
        }
        const TableScript part = tableScript(ends.diff(diffs, table), ends.source, ends.target, includeDeletes);
        const OriginScope origin(QueryOrigin::action);
        if (!restore) {
            to.query(part.prepare);
            restore = part.restore;
        }
        try {
            to.transaction(part.transaction);
            report.synced << table;
        } catch (const std::exception &error) {
            report.failed.emplace_back(table, errorText(error));
            const ServerError *server = dynamic_cast<const ServerError *>(&error);
            report.stoppedAtDelete = part.deletes && server && (server->number() == 1451 || server->number() == 1217);
            if (to.isClosed())
                throw;
            to.query("SET FOREIGN_KEY_CHECKS = 0");
        }
    }
    if (restore) {
        const OriginScope origin(QueryOrigin::action);
        to.query(*restore);
    }
    return report;
}

} // namespace DataSync

DataCompareState::DataCompareState(QObject *parent) : QObject(parent)
{
    connect(&m_databases, &DatabaseLists::changed, this, &DataCompareState::changed);
}

void DataCompareState::setSource(const Endpoint &end)
{
    if (assign(m_source, end)) {
        dropResult();
        loadTables();
    }
}

void DataCompareState::setTarget(const Endpoint &end)
{
    if (assign(m_target, end)) {
        dropResult();
        loadTables();
    }
}

void DataCompareState::setChosen(const QSet<QString> &chosen)
{
    if (assign(m_chosen, chosen))
        dropResult();
}

void DataCompareState::setIncludesDeletes(bool include)
{
    if (assign(m_includeDeletes, include)) {
        m_build = Task();
        emit changed();
    }
}

void DataCompareState::setError(const QString &error)
{
    if (assign(m_error, error))
        emit changed();
}

void DataCompareState::dropResult()
{
    if (const auto after = std::exchange(m_afterSync, {}))
        after("The sync ran; the ends changed before it could be compared again.");
    m_compare = Task();
    m_build = Task();
    m_progress.clear();
    m_result.reset();
    emit changed();
}

std::vector<TableDataDiff> DataCompareState::differing() const
{
    std::vector<TableDataDiff> tables;
    if (m_result) {
        for (const TableDataDiff &diff : m_result->tables) {
            if (!diff.skipped && !diff.isIdentical())
                tables.push_back(diff);
        }
    }
    return tables;
}

bool DataCompareState::canCompare() const
{
    return m_source.isComplete() && m_target.isComplete() && !m_chosen.isEmpty() && !isRunning() && !isSyncing()
           && !isSameEnd(m_source, m_target);
}

QString DataCompareState::syncRefusal() const
{
    if (differing().empty())
        return "Nothing to sync";
    if (m_result->target.isReadOnly())
        return "The target connection is read-only";
    if (isSyncing())
        return "Syncing…";
    return {};
}

void DataCompareState::loadTables()
{
    if (!m_source.isComplete() || !m_target.isComplete()) {
        m_tablesLoad = Task();
        if (assign(m_tables, QStringList()))
            emit changed();
        return;
    }
    const Endpoint source = m_source, target = m_target;
    const auto work = [source, target] {
        const QStringList a = baseTables(*MySQLClient::connect(*source.profile), source.database);
        const QStringList b = baseTables(*MySQLClient::connect(*target.profile), target.database);
        QStringList both;
        for (const QString &name : a) {
            if (b.contains(name))
                both << name;
        }
        return both;
    };
    // Assigning drops the answer for ends chosen before.
    m_tablesLoad = runInBackground(this, work, [this](Outcome<QStringList> both) {
        if (!both)
            return setError(both.error());
        m_error.clear();
        if (*both != m_tables) {
            m_tables = *both;
            m_chosen = QSet<QString>(m_tables.begin(), m_tables.end());
            m_result.reset();
        }
        emit changed();
    });
}

void DataCompareState::compare()
{
    if (!canCompare())
        return;
    const Endpoint source = m_source, target = m_target;
    QStringList tables;
    for (const QString &table : m_tables) {
        if (m_chosen.contains(table))
            tables << table;
    }
    m_error.clear();
    const auto work = [source, target, tables, self = QPointer(this)](const TaskContext &task) {
        const std::unique_ptr<MySQLClient> from = MySQLClient::connect(*source.profile);
        const std::unique_ptr<MySQLClient> to = MySQLClient::connect(*target.profile);
        Result result{
            source, target, {}, triggeredTables(*to, target.database), versionedTables(*from, source.database)};
        for (qsizetype at = 0; at < tables.size(); ++at) {
            task.post([self, text = tables[at] + " (" + QString::number(at + 1) + " of "
                                    + QString::number(tables.size()) + ")"] {
                if (self && assign(self->m_progress, text))
                    emit self->changed();
            });
            result.tables.push_back(
                DataCompare::diff(tables[at], {*from, source.database}, {*to, target.database}, task.stopToken()));
        }
        std::ranges::sort(result.tables, {},
                          [](const TableDataDiff &diff) { return std::pair(group(diff), diff.table); });
        return result;
    };
    m_compare = runInBackground(this, work, [this](Outcome<Result> result) {
        m_progress.clear();
        if (!result) {
            m_error = result.error();
        } else {
            m_result = std::move(*result);
        }
        emit changed();
        if (const auto after = std::exchange(m_afterSync, {})) {
            QStringList left;
            for (const TableDataDiff &diff : differing())
                left << diff.table;
            if (!result)
                after("The sync ran, but the compare after it failed: " + result.error());
            else if (!left.isEmpty())
                after("The sync ran, but " + left.join(", ")
                      + " still differ: triggers of the target, or writes since, changed rows.");
            else
                after(std::nullopt);
        }
    });
    emit changed();
}

void DataCompareState::buildScript(std::function<void(const std::optional<QStringList> &)> done)
{
    if (!m_result)
        return done(std::nullopt);
    const Result compared = *m_result;
    const std::vector<TableDataDiff> diffs = differing();
    const bool deletes = m_includeDeletes;
    const auto work = [compared, diffs, deletes] {
        return DataSync::script(compared.source, compared.target, diffs, deletes);
    };
    m_build = runInBackground(this, work, [this, done](Outcome<QStringList> script) {
        if (!script) {
            setError("Couldn't build the sync SQL: " + script.error());
            return done(std::nullopt);
        }
        done(*script);
    });
}

void DataCompareState::sync(std::function<void(const std::optional<QString> &)> done)
{
    if (const QString refusal = syncRefusal(); !refusal.isEmpty())
        return done(refusal);
    const Result compared = *m_result;
    const std::vector<TableDataDiff> diffs = differing();
    const bool deletes = m_includeDeletes;
    const auto work = [compared, diffs, deletes] {
        return DataSync::run(compared.source, compared.target, diffs, deletes);
    };
    m_sync = runInBackground(this, work, [this, compared, done](Outcome<SyncReport> report) {
        emit changed();
        if (!report)
            return done("Stopped part-way: " + report.error() + ". Compare again to see what's left.");
        const bool same =
            m_result && isSameEnd(m_result->source, compared.source) && isSameEnd(m_result->target, compared.target);
        if (!report->failed.empty()) {
            if (same)
                compare();
            return done(describe(*report));
        }
        if (!same)
            return done(std::nullopt);
        // Synced only once the compare finds nothing left.
        m_afterSync = done;
        compare();
    });
    emit changed();
}

QString DataCompareState::sample(const TableDataDiff &diff)
{
    QStringList keys;
    for (const auto *list : {&diff.changed, &diff.onlyInSource, &diff.onlyInTarget}) {
        for (const TableDataDiff::Key &key : *list) {
            if (keys.size() == 8)
                break;
            keys << TableDataDiff::keyText(key);
        }
    }
    return diff.keyColumns.join(',') + ": " + keys.join(" · ") + (diff.differenceCount() > 8 ? " …" : "");
}

QString DataCompareState::describe(const SyncReport &report)
{
    QStringList parts;
    if (!report.synced.isEmpty())
        parts << "Synced " + report.synced.join(", ") + '.';
    for (const auto &[table, why] : report.failed)
        parts << (report.stoppedAtDelete ? "Stopped at " : "Couldn't sync ") + table + ", which is unchanged: " + why;
    if (!report.untouched.isEmpty())
        parts << "Not touched: " + report.untouched.join(", ") + '.';
    return parts.join(' ');
}

} // namespace tovra
