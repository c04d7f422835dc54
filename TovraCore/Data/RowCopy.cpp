#include "TovraCore/Data/RowCopy.h"

#include "TovraCore/Data/ExactSelect.h"
#include "TovraCore/Data/RowStatements.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Schema/TableColumns.h"
#include "TovraCore/Store/QueryOrigin.h"

#include <future>

namespace tovra::DataTransfer {

namespace {

/// Runs one statement at a time on another thread. Its failure is thrown by the next call.
class BackgroundWriter
{
public:
    BackgroundWriter(MySQLClient &client, bool refusesRounding) : m_client(client), m_refusesRounding(refusesRounding)
    {}

    /// `rows` is how many rows the statement writes.
    void send(QByteArray sql, qint64 rows)
    {
        wait();
        m_running = std::async(std::launch::async, [this, sql = std::move(sql), rows, origin = OriginScope::current()] {
            const OriginScope scope(origin);
            write(sql);
            m_written += rows;
        });
    }

    void wait()
    {
        if (m_running.valid())
            m_running.get();
    }

    /// The rows of the statements that the target finished, and so committed. Call after `wait`.
    qint64 written() const { return m_written; }

private:
    void write(const QByteArray &sql)
    {
        if (!m_refusesRounding || !sql.startsWith("INSERT")) {
            m_client.execute(sql);
            return;
        }
        // Even a strict mode only takes note of lost decimals or a lost time of day.
        m_client.query("START TRANSACTION");
        m_client.execute(sql);
        for (const TextRow &warning : m_client.strings("SHOW WARNINGS")) {
            constexpr int dataTruncated = 1265;
            if (warning[1] == QString::number(dataTruncated)) {
                m_client.query("ROLLBACK");
                throw ServerError(dataTruncated, field(warning, 2));
            }
        }
        m_client.query("COMMIT");
    }

    MySQLClient &m_client;
    bool m_refusesRounding;
    qint64 m_written = 0;
    std::future<void> m_running; ///< waits when it is destroyed
};

/// ENUM and SET sort by number but compare as text, and FLOAT and BIT literals don't always find their own row.
bool canPageBy(const ColumnInfo &column)
{
    using enum TypeFamily;
    const TypeFamily family = typeFamily(column.type);
    return family == exactNumber || family == temporal || family == string || family == binary;
}

/// The positions of the key's columns; none when the key can't drive the paging.
std::vector<qsizetype> pagingKey(const PrimaryKey &key, const std::vector<ColumnInfo> &columns)
{
    std::vector<qsizetype> positions;
    for (const QString &name : key.columns) {
        const auto column = std::ranges::find(columns, name, &ColumnInfo::name);
        if (!key.isOrdered || column == columns.end() || !canPageBy(*column))
            return {};
        positions.push_back(column - columns.begin());
    }
    return positions;
}

/// SHOW CREATE TABLE has '?' for an emoji among the choices, so that the new table may lack that choice.
bool mayLackChoices(const ColumnInfo &column)
{
    return typeFamily(column.type) == TypeFamily::choice && column.type.contains('?');
}

class RowCopy
{
public:
    RowCopy(const TransferPlan &plan, const QString &table, const QString &into, bool appends, MySQLClient &source,
            MySQLClient &target, std::stop_token stop, const CopyProgress &progress)
        : m_plan(plan), m_table(table), m_into(into), m_source(source), m_stop(std::move(stop)), m_progress(progress),
          m_columns(loadTableColumns(source, plan.sourceDB, table).columns), m_writer(target, appends)
    {
        if (m_columns.empty())
            throw TovraError::notFound("Table " + table);
        std::erase_if(m_columns, std::mem_fn(&ColumnInfo::isGenerated));
        m_key = pagingKey(PrimaryKey::load(source, plan.sourceDB, table), m_columns);
        m_estimate = source
                         .scalar("SELECT TABLE_ROWS FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                 + SQL::literal(plan.sourceDB) + " AND TABLE_NAME = " + SQL::literal(table))
                         .value_or("")
                         .toLongLong();
        // A new table takes whatever its twin holds, old invalid values included. Only there are duplicates ruled out.
        const bool isStrict = appends || std::ranges::any_of(m_columns, mayLackChoices);
        target.query(QString("SET sql_mode = '%1', UNIQUE_CHECKS = %2")
                         .arg(isStrict ? RowStatements::strictMode : RowStatements::exactMode, appends ? "1" : "0"));
    }

    CopyOutcome run()
    {
        bool stopped = false;
        try {
            m_progress(0, m_estimate);
            throwIfStopped();
            while (copyNext()) {
            }
        } catch (const Stopped &) {
            stopped = true;
        } catch (const std::exception &error) {
            if (!endedByStop(error, m_stop))
                throw;
            stopped = true;
        }
        try {
            m_writer.wait();
        } catch (const std::exception &error) {
            if (!endedByStop(error, m_stop))
                throw;
            stopped = true;
        }
        // Rows read but not yet written, and those of a statement that the stop cut short, are not in the target.
        return {m_writer.written(), stopped};
    }

private:
    struct Stopped : Error
    {
        Stopped() : Error("Stopped") {}
    };

    /// Runs one SELECT. False when it was the last.
    bool copyNext()
    {
        const qint64 before = m_rows;
        const auto start = [this](const std::vector<QueryResult::Column> &columns) {
            m_types = columns;
            if (!m_statements) {
                m_statements.emplace(RowStatements::Target{SQL::qualified(m_plan.targetDB, m_into), columns},
                                     [this](QByteArray sql) {
                                         const qint64 sent = m_statements->rowsSent();
                                         m_writer.send(std::move(sql), sent - std::exchange(m_rowsSent, sent));
                                     });
            }
        };
        ExactSelect(m_plan.sourceDB, m_table, m_columns).stream(m_source, pageClauses(), start, [this](RowView row) {
            copyRow(row);
        });

        const bool isFull = !m_key.empty() && m_rows - before == m_plan.batchRows;
        if (isFull || m_rows % m_plan.batchRows != 0)
            endPage();
        if (isFull)
            throwIfStopped();
        return isFull;
    }

    void copyRow(RowView row)
    {
        m_statements->insert(row);
        if (++m_rows % m_plan.batchRows != 0)
            return;
        if (!m_key.empty()) {
            m_after = rowsAfter(row);
        } else {
            endPage();
            throwIfStopped();
        }
    }

    void endPage()
    {
        m_statements->flush();
        m_progress(m_rows, std::max(m_estimate, m_rows));
    }

    void throwIfStopped() const
    {
        if (m_stop.stop_requested())
            throw Stopped();
    }

    QString pageClauses() const
    {
        QStringList names;
        for (const qsizetype position : m_key)
            names << m_columns[position].name;
        if (names.isEmpty())
            return {};
        return m_after + " ORDER BY " + SQL::identList(names) + " LIMIT " + QString::number(m_plan.batchRows);
    }

    /// Spelled out, since MariaDB scans the whole index for `(a, b) > (x, y)`.
    QString rowsAfter(RowView row) const
    {
        QString condition;
        for (const qsizetype position : m_key | std::views::reverse) {
            const QString name = SQL::ident(m_columns[position].name);
            const QString value = SQL::literal(row[position], m_types[position].type);
            const QString tie =
                condition.isEmpty() ? QString() : " OR (" + name + " = " + value + " AND (" + condition + "))";
            condition = name + " > " + value + tie;
        }
        return " WHERE " + condition;
    }

    const TransferPlan &m_plan;
    const QString &m_table;
    const QString m_into;
    MySQLClient &m_source;
    std::stop_token m_stop;
    const CopyProgress &m_progress;
    std::vector<ColumnInfo> m_columns;
    std::vector<QueryResult::Column> m_types;
    std::vector<qsizetype> m_key;
    QString m_after;
    qint64 m_estimate = 0;
    qint64 m_rows = 0;
    qint64 m_rowsSent = 0; ///< as the statements handed to the writer so far count them
    std::optional<RowStatements> m_statements;
    BackgroundWriter m_writer;
};

} // namespace

CopyOutcome copyRows(const TransferPlan &plan, const QString &table, bool appends, MySQLClient &source,
                     MySQLClient &target, std::stop_token stop, const CopyProgress &progress, const QString &into)
{
    if (plan.batchRows < 1)
        throw Error("A page must hold at least one row.");
    return RowCopy(plan, table, into.isEmpty() ? table : into, appends, source, target, std::move(stop), progress)
        .run();
}

} // namespace tovra::DataTransfer
