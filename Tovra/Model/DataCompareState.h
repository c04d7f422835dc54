#pragma once

#include "Tovra/Model/Endpoint.h"
#include "TovraCore/Data/DataCompare.h"

#include <QSet>

namespace tovra {

/// The data compare of one session: its two ends, the tables both have, the choice of tables and the last results.
/// Results belong to the ends and the options they were computed with: changing any of them drops them, and the
/// work still under way for them. Main thread only.
class DataCompareState : public QObject
{
    Q_OBJECT

public:
    /// What a compare found, with what it was computed for.
    struct Result
    {
        Endpoint source;
        Endpoint target;
        std::vector<TableDataDiff> tables; ///< differing first, then identical, then skipped; by name within each
        QStringList triggered;             ///< the target tables with triggers, which the sync's statements fire
        QStringList versioned;             ///< the source's system-versioned tables, of which only current rows count
    };

    /// How a sync ended, table by table.
    struct SyncReport
    {
        QStringList synced;
        std::vector<std::pair<QString, QString>> failed; ///< table and why; nothing of it changed
        QStringList untouched;
        bool stoppedAtDelete = false;
    };

    explicit DataCompareState(QObject *parent = nullptr);

    DatabaseLists &databases() { return m_databases; }
    const Endpoint &source() const { return m_source; }
    const Endpoint &target() const { return m_target; }
    void setSource(const Endpoint &end);
    void setTarget(const Endpoint &end);

    /// The base tables of both databases, in the source's order.
    const QStringList &tables() const { return m_tables; }
    const QSet<QString> &chosen() const { return m_chosen; }
    void setChosen(const QSet<QString> &chosen);
    bool includesDeletes() const { return m_includeDeletes; }
    void setIncludesDeletes(bool include);

    const std::optional<Result> &result() const { return m_result; }
    std::vector<TableDataDiff> differing() const;
    bool isRunning() const { return m_compare.isRunning(); }
    bool isSyncing() const { return m_sync.isRunning(); }
    const QString &progress() const { return m_progress; }
    const QString &error() const { return m_error; }
    void setError(const QString &error);
    bool canCompare() const;
    /// Why Sync can't be pressed; empty when it can.
    QString syncRefusal() const;

    /// Reads the tables both ends have; an answer for ends that changed meanwhile is dropped.
    void loadTables();
    void compare();
    /// The statements that the sync would run, with the source's rows as they are now.
    void buildScript(std::function<void(const std::optional<QStringList> &)> done);
    /// Runs the sync for the compared ends, table by table, then compares again. `done` gets the message for the
    /// confirmation, or nothing when the compare after it finds nothing left.
    void sync(std::function<void(const std::optional<QString> &)> done);

    /// "id: 7 · 9 …"
    static QString sample(const TableDataDiff &diff);
    /// What a report says: "Synced 2 tables" or which failed and which weren't touched.
    static QString describe(const SyncReport &report);

signals:
    void changed();

private:
    void dropResult();

    DatabaseLists m_databases{this};
    Endpoint m_source;
    Endpoint m_target;
    QStringList m_tables;
    QSet<QString> m_chosen;
    bool m_includeDeletes = false;
    /// The answer of a sync, which waits for the compare that follows it.
    std::function<void(const std::optional<QString> &)> m_afterSync;
    std::optional<Result> m_result;
    QString m_progress;
    QString m_error;
    Task m_tablesLoad;
    Task m_compare;
    Task m_build;
    Task m_sync;
};

namespace DataSync {

/// Makes the tables of the target match the source for the keys of the diffs, over connections of its own. Each
/// table's statements run in one transaction, its deletes with foreign-key checks on, the referencing tables'
/// before those they reference. A failing table changes nothing and the others go on; a refused delete stops the
/// sync. The session is put back as it was. Blocks.
DataCompareState::SyncReport run(const Endpoint &source, const Endpoint &target,
                                 const std::vector<TableDataDiff> &diffs, bool includeDeletes);

/// The statements that `run` would run, with the source's rows as they are now, each table's between START
/// TRANSACTION and COMMIT. Blocks.
QStringList script(const Endpoint &source, const Endpoint &target, const std::vector<TableDataDiff> &diffs,
                   bool includeDeletes);

/// The tables in an order where each comes before those it references. Pure.
QStringList childrenFirst(const QStringList &tables, const std::vector<std::pair<QString, QString>> &references);

} // namespace DataSync

} // namespace tovra
