#include "TovraCore/Data/DataCompare.h"
#include "TovraCore/Data/ExactSelect.h"
#include "TovraCore/Data/RowStatements.h"
#include "TovraCore/Data/UTCSession.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"

namespace tovra::DataCompare {

namespace {

using Keys = std::vector<TableDataDiff::Key>;

/// Collects the statements of one table after another.
class SyncScript
{
public:
    SyncScript(const Side &source, const Side &target, const SyncOptions &options, const Progress &progress)
        : m_source(source), m_target(target), m_options(options), m_progress(progress)
    {}

    QStringList statements;

    /// Each step frees the unique values that the next may need. An upsert could instead hit another row by a
    /// unique column, which the deletes would then take.
    void add(const TableDataDiff &diff)
    {
        if (m_options.includeDeletes) {
            const QString head = "DELETE FROM " + SQL::qualified(m_target.database, diff.table);
            forEachBatch(diff, diff.onlyInTarget, [&](const QString &where) { statements << head + where; });
        }
        if (diff.changed.empty() && diff.onlyInSource.empty())
            return;
        const TableInfo ours = loadTableColumns(m_source.client, m_source.database, diff.table);
        const TableInfo theirs = loadTableColumns(m_target.client, m_target.database, diff.table);
        const auto [select, destination] = copyPlan(diff, ours, theirs);
        copy(diff, diff.changed, select, destination, &RowStatements::update);
        copy(diff, diff.onlyInSource, select, destination, &RowStatements::insert);
    }

private:
    /// Reads the key, and the columns that both sides have and neither generates.
    static std::pair<ExactSelect, RowStatements::Target> copyPlan(const TableDataDiff &diff, const TableInfo &ours,
                                                                  const TableInfo &theirs)
    {
        std::vector<ColumnInfo> columns;
        RowStatements::Target destination{.table = SQL::qualified(theirs.schema, theirs.name),
                                          .key = {RowKey::Kind::primary}};
        for (const ColumnInfo &column : ours.columns) {
            const ColumnInfo *counterpart = theirs.column(column.name);
            const bool isCopied = counterpart && !counterpart->isGenerated() && !column.isGenerated();
            if (diff.keyColumns.contains(column.name)) {
                destination.key.columns.push_back(std::ssize(columns));
                if (!counterpart || counterpart->isGenerated())
                    destination.unwritten.insert(std::ssize(columns));
            } else if (!isCopied) {
                continue;
            }
            columns.push_back(column);
        }
        if (std::ssize(destination.key.columns) != diff.keyColumns.size() || theirs.columns.empty())
            throw Error("Table " + diff.table + " has changed since it was compared.");
        return {ExactSelect(ours.schema, ours.name, columns), destination};
    }

    void copy(const TableDataDiff &diff, const Keys &keys, const ExactSelect &select, RowStatements::Target destination,
              void (RowStatements::*write)(RowView))
    {
        forEachBatch(diff, keys, [&](const QString &where) {
            std::optional<RowStatements> writer;
            const auto start = [&](const std::vector<QueryResult::Column> &columns) {
                destination.columns = columns;
                writer.emplace(destination, [this](QByteArray sql) { statements << QString::fromUtf8(sql); });
            };
            select.stream(m_source.client, where, start, [&](RowView row) {
                std::invoke(write, *writer, row);
                ++m_rows;
            });
            writer->flush();
            if (m_progress)
                m_progress(m_rows);
        });
    }

    /// Gives " WHERE (key) IN (…)" for as many keys at a time as the batch size and the byte budget allow.
    void forEachBatch(const TableDataDiff &diff, const Keys &keys,
                      const std::function<void(const QString &)> &visit) const
    {
        QByteArrayList tuples;
        qsizetype size = 0;
        for (const TableDataDiff::Key &key : keys) {
            QByteArrayList values;
            for (const Cell &cell : key)
                SQL::appendLiteral(values.emplace_back(), cell.view(), cell.type);
            tuples << '(' + values.join(", ") + ')';
            size += tuples.last().size() + 2;
            if (tuples.size() >= m_options.batch || size > RowStatements::byteBudget / 2 || &key == &keys.back()) {
                visit(" WHERE (" + SQL::identList(diff.keyColumns) + ") IN (" + QString::fromUtf8(tuples.join(", "))
                      + ')');
                tuples.clear();
                size = 0;
            }
        }
    }

    const Side &m_source;
    const Side &m_target;
    const SyncOptions &m_options;
    const Progress &m_progress;
    qint64 m_rows = 0;
};

} // namespace

QStringList syncScript(const std::vector<TableDataDiff> &diffs, const Side &source, const Side &target,
                       const SyncOptions &options, std::stop_token stop, const Progress &progress)
{
    const UTCSession session(source.client, stop);
    const MySQLClient::StopScope scope(target.client, stop);
    SyncScript script(source, target, options, progress);
    script.statements << QString("SET @tovra_time_zone = @@time_zone, @tovra_sql_mode = @@sql_mode, %1, "
                                 "sql_mode = '%2', FOREIGN_KEY_CHECKS = 0")
                             .arg(UTCSession::assignment, RowStatements::strictMode);
    for (const TableDataDiff &diff : diffs)
        script.add(diff);
    return script.statements << "SET time_zone = @tovra_time_zone, sql_mode = @tovra_sql_mode, FOREIGN_KEY_CHECKS = 1";
}

} // namespace tovra::DataCompare
