#pragma once

#include "Tovra/Model/FKCrumb.h"
#include "Tovra/Model/HubSections.h"
#include "Tovra/Model/LatestWrite.h"
#include "Tovra/Model/PinnedTabRecord.h"
#include "Tovra/Model/QueryDocument.h"
#include "Tovra/Model/SessionConnection.h"
#include "Tovra/Model/WorkQueue.h"
#include "TovraCore/Backup/DumpInfo.h"
#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/Schema/DBObject.h"
#include "TovraCore/Store/QueryHistory.h"

#include <QSet>

namespace tovra {

class CompareState;
class DataCompareState;
class DesignState;
class ObjectDocument;
class ResultState;
class TableState;
class TransferRun;
class UsersState;

/// One opened profile: its connection, what is known of the server, and its tabs. Main thread only.
/// Database names are exact everywhere.
class ConnectionSession : public QObject
{
    Q_OBJECT

public:
    enum class State { disconnected, connecting, connected, failed };

    /// Whether a switch of database takes the selected query tab along.
    enum class QueryTab { follows, stays };

    /// Gets the text of the failure, or nothing after a success.
    using Completion = std::function<void(const std::optional<QString> &error)>;

    /// Restores the remembered database and the pinned tabs. Does not connect.
    explicit ConnectionSession(ConnectionProfile profile, QObject *parent = nullptr);
    ~ConnectionSession() override;

    // The connection

    const ConnectionProfile &profile() const { return m_profile; }
    State state() const { return m_state; }
    /// Why the state is `failed`.
    const QString &failure() const { return m_failure; }
    const QString &serverVersion() const { return m_serverVersion; }
    /// Whether this end of the connection ran it in TLS once connected, whatever the server says.
    bool isEncrypted() const { return m_isEncrypted; }

    void connectToServer();
    /// Stops all work and closes the connection. Tabs and catalog stay.
    void disconnectFromServer();
    /// Connects anew with the edited profile, through a fresh tunnel.
    void reconnectWith(const ConnectionProfile &profile);
    void setProject(const std::optional<QUuid> &project);

    /// Queues `work(MySQLClient &[, const TaskContext &])` as one indivisible job on the connection's worker, which
    /// connects first if need be; `done(Outcome)` follows on the main thread. Stopping the Task kills this job's
    /// statement and no other, or takes the job off the queue.
    template <class Work, class Done>
    Task run(const QObject *owner, Job job, Work work, Done done)
    {
        const TaskContext context = admit(owner, job);
        auto leased = [connection = m_connection, job = std::move(job),
                       work = std::move(work)](const TaskContext &task) mutable {
            const SessionConnection::Lease lease(*connection, job, task.stopToken());
            return lease.checked([&] { return task.call(work, lease.client()); });
        };
        return m_queue.run(context, std::move(leased), std::move(done));
    }

    /// Runs the statements of an action in the current database, up to the first that fails, and then reloads the
    /// catalog if asked. They run even if `owner` goes away meanwhile; only `done` is dropped then.
    /// `refresh` marks a change of the schema, which is refused inside a transaction because it would commit that.
    void execute(const QObject *owner, const QStringList &statements, bool refresh, Completion done,
                 std::stop_token stop = {});

    // What the server holds

    /// The current database; empty for none.
    const QString &schema() const { return m_schema; }
    const SchemaCatalog &catalog() const { return m_catalog; }
    /// The routines, triggers and events of the current database.
    std::vector<DBObject> objects() const { return m_objects.value(m_schema); }
    /// Why that database's tables last failed to load; empty if they didn't.
    QString tablesError(const QString &database) const { return m_tablesErrors.value(database); }

    /// Makes the database current at once. If the server refuses, that is undone and a toast says why.
    void use(const QString &database, QueryTab queryTab = QueryTab::follows);
    /// Reloads the list of databases and the current one's contents, and forgets the others' and any that is gone.
    void refreshCatalog(const QObject *owner = nullptr, Completion done = {});
    void loadTables(const QString &database, const QObject *owner = nullptr, Completion done = {});
    /// Loads the database's tables unless they are loaded or already on their way.
    void ensureTables(const QString &database);
    /// Drops every table list read so far, the databases' names staying; whatever shows one loads it again.
    void forgetTables();

    // Tabs

    /// In strip order, the pinned ones first.
    const std::vector<WorkspaceTab> &tabs() const { return m_tabs; }
    bool hasTab(const WorkspaceTab &tab) const;
    const std::optional<WorkspaceTab> &selectedTab() const { return m_selectedTab; }
    /// The table tab that the next table opened without `keep` replaces.
    const std::optional<WorkspaceTab> &previewTab() const { return m_previewTab; }
    const HubSections &sections() const { return m_sections; }
    void setSections(const HubSections &sections);
    /// The dump that the restore screen is asked to load. Asking again for the same one signals again.
    const std::optional<DumpLocation> &restoreDump() const { return m_restoreDump; }
    void setRestoreDump(const DumpLocation &dump);
    bool showsDatabasePane() const { return !m_selectedTab || m_selectedTab->isDataTab(); }
    /// Empty when the tab belongs to none.
    QString database(const WorkspaceTab &tab) const;

    /// Opens the tab if need be, selects it, and switches to its database.
    void open(WorkspaceTab tab, bool keep);
    void close(WorkspaceTab tab);
    QueryDocument &newQuery(const QString &text = {});
    /// Returns to the table or query last worked on.
    void openDataWorkspace();

    /// Null when there is no such query tab.
    QueryDocument *queryDoc(const WorkspaceTab &tab) const { return m_queryDocs.value(tab); }
    QueryDocument *selectedQueryDoc() const { return m_selectedTab ? queryDoc(*m_selectedTab) : nullptr; }

    /// The document of an object or new-object tab, made on first use and kept until the tab closes.
    ObjectDocument &objectDoc(const WorkspaceTab &tab);

    bool isPinned(const WorkspaceTab &tab) const { return m_pinnedTabs.contains(tab); }
    void togglePin(WorkspaceTab tab);
    /// Writes the pinned tabs to the settings if they changed, and their query texts to a file of their own on
    /// `pinnedTextQueue`. A text is read again only once it has changed.
    void savePinnedTabs();
    /// The same, at little cost to the main thread: a text that an editor holds is copied from it between events,
    /// and written once it is.
    void savePinnedTabsInPassing();
    /// Where every session writes its pinned texts. Quitting waits for it.
    static WorkQueue &pinnedTextQueue();

    /// The users page's state, which lasts as long as the session.
    UsersState &users() const { return *m_users; }

    // Tables and results

    /// Made on first use, and kept as long as the session.
    TableState &tableState(const QString &schema, const QString &name);
    /// Forgets the page, filters and pending edits of one table, or of all in the database. One on screen reloads.
    void resetTableStates(const QString &schema, const std::optional<QString> &table = std::nullopt);
    /// The grids of the tab, or of every tab and table when none is named, that hold edits not yet committed.
    std::vector<ResultState *> pendingEdits(const std::optional<WorkspaceTab> &tab = std::nullopt) const;
    /// The table tabs, open or closed, whose tables hold edits not yet committed.
    const QSet<WorkspaceTab> &editedTables() const { return m_editedTables; }
    /// Null when the table has no state yet.
    TableState *existingTableState(const QString &schema, const QString &name) const;
    /// The designer of a design or new-table tab, made on first use and dropped when the tab closes. A new table is
    /// made in the database that is current then.
    DesignState &designState(const WorkspaceTab &tab);
    /// Null when the tab has no designer yet.
    const DesignState *existingDesignState(const WorkspaceTab &tab) const { return m_designStates.value(tab); }
    /// Reloads the tables of a database: the catalog, if it is the current one.
    void refreshTables(const QString &database);
    /// The table was renamed: its tabs and designer follow it.
    void renameTableTabs(const QString &schema, const QString &from, const QString &to);
    /// The tab now shows what `to` names: a draft that was created, or a table or object that was renamed. Its place,
    /// selection, pin, trail and models go along, under the new identity. Another tab that was `to` already showed a
    /// table or object that is no more: it closes, unless it holds unsaved changes, which it then keeps as a draft.
    void retargetTab(const WorkspaceTab &from, const WorkspaceTab &to);
    /// `retargetTab` for the tab whose designer or object document `model` is. Nothing if it has none.
    void retargetTabOf(const QObject *model, const WorkspaceTab &to);

    /// These two give null when the selected tab has none.
    TableState *selectedTableState();
    ResultState *selectedResult();

    // The compare hub's models, made on first use and kept as long as the session

    CompareState &compare();
    DataCompareState &dataCompare();
    /// Two databases of this connection that the schema compare is to start with.
    struct PendingCompare
    {
        QString source;
        QString target;

        bool operator==(const PendingCompare &) const = default;
    };
    /// The schema compare page takes the pair when it shows, or at once if it is showing, and compares the two.
    const std::optional<PendingCompare> &pendingCompare() const { return m_pendingCompare; }
    void setPendingCompare(const std::optional<PendingCompare> &pair);
    /// The pair, which is then forgotten.
    std::optional<PendingCompare> takePendingCompare() { return std::exchange(m_pendingCompare, std::nullopt); }
    /// The latest copy of tables, running or ended; null before the first.
    TransferRun *transfer() const { return m_transfer; }
    /// Takes the run over, in place of the one before. Call `TransferRun::start` after.
    void setTransfer(TransferRun *run);

    /// The way along foreign keys that led to the tab; each tab has its own. Empty for a tab reached otherwise.
    const FKTrail &fkTrail(const WorkspaceTab &tab) const;
    /// Opens the table with these filters in place of its own, as the step that follows `from` on `from`'s trail.
    void openFiltered(const QString &schema, const QString &table, const std::vector<TableQuery::Filter> &match,
                      const WorkspaceTab &from);
    /// Opens the tab of that step of `in`'s trail with the filters it had; that tab gets the trail, with the later
    /// steps still on it. `in`'s own trail stays as it is.
    void goToCrumb(const WorkspaceTab &in, qsizetype index);
    void clearTrail(const WorkspaceTab &tab);
    /// The step that the tab stands for now, with a table's present filters.
    FKCrumb crumb(const WorkspaceTab &tab) const;

signals:
    void profileChanged();
    /// The profile now leads to another server or account: whatever was loaded or staged is void.
    void endpointChanged();
    void stateChanged();
    void schemaChanged();
    /// Also for `objects` and `tablesError`, and after every switch of database.
    void catalogChanged();
    /// The list, the selection, the preview, a pin, a title or a hub's section.
    void tabsChanged();
    /// An open tab took another identity; whatever showed it goes on showing it. `tabsChanged` follows.
    void tabRetargeted(const WorkspaceTab &from, const WorkspaceTab &to);
    /// A table came to hold edits not yet committed, or ceased to.
    void editedTablesChanged();
    /// A table's rows were changed from outside its tab.
    void tableRowsChanged(const QString &schema, const QString &table);
    /// The selected tab shows another result, or that result changed. For another tab there is only `tabsChanged`.
    void selectedResultChanged();
    void trailChanged();
    /// A query tab has run these, oldest first.
    void statementsRan(const QueryHistory::Entries &entries);
    void restoreDumpRequested();
    void pendingCompareChanged();
    /// Another copy of tables began, or the one there began or ended.
    void transferChanged();

private:
    struct Contents;
    struct Opening;
    struct PendingJob
    {
        TaskContext context;
        bool givesWay;
    };

    TaskContext admit(const QObject *owner, const Job &job);
    void replaceConnection();
    void setState(State state, const QString &failure = {});
    void finishConnecting(const QString &askedSchema, Outcome<Opening> opening);
    void setSchema(const QString &schema);
    void rememberSchema(const QString &schema) const;
    void adoptCatalog(Contents contents);
    void forgetDroppedDatabases(Qt::CaseSensitivity nameCase);

    WorkspaceTab hubOf(const WorkspaceTab &tab);
    void followDraftName(DesignState *draft);
    /// Whether the tab held unsaved changes, and is now a draft that keeps them.
    bool keepAsDraft(const WorkspaceTab &tab);
    void select(const std::optional<WorkspaceTab> &tab);
    QueryDocument &addQueryDoc(const QString &text, const QString &schema);
    void restorePinnedTabs();
    /// How a save reads a pinned text that changed since it was read: at once, from its editor between events, or
    /// not until then, with what was read last.
    enum class PinReading { atOnce, apart, asRead };
    void savePins(PinReading reading);
    void writePins(std::vector<PinnedTabRecord> records, std::vector<PinnedText> texts);
    static JSONFile<PinnedText> pinnedTextFile(const QUuid &profileID);
    static std::function<void(const std::vector<PinnedText> &)> pinnedTextWriter(const QUuid &profileID);
    std::optional<PinnedTabRecord> record(const WorkspaceTab &tab) const;
    std::optional<WorkspaceTab> restoredTab(const PinnedTabRecord &record,
                                            const QHash<QString, std::shared_future<QString>> &texts);
    /// Puts in the pinned texts that came, and saves the pins if a save waited for them.
    void takeArrivedPins();
    void setTrail(const WorkspaceTab &tab, FKTrail trail);

    ConnectionProfile m_profile;
    State m_state = State::disconnected;
    QString m_failure;
    QString m_serverVersion;
    bool m_isEncrypted = false;
    std::shared_ptr<SessionConnection> m_connection;
    WorkQueue m_queue;
    std::vector<PendingJob> m_pendingJobs;
    Task m_connectionNews;
    Task m_connecting;

    QString m_schema;
    SchemaCatalog m_catalog;
    QHash<QString, std::vector<DBObject>> m_objects;
    QHash<QString, QString> m_tablesErrors;
    QHash<QString, int> m_tableLoads; ///< how many loads of each database are on their way

    std::vector<WorkspaceTab> m_tabs;
    QSet<WorkspaceTab> m_pinnedTabs;
    std::vector<PinnedTabRecord> m_lastSavedPins;
    std::vector<PinnedText> m_lastSavedTexts;
    QHash<WorkspaceTab, QString> m_pinnedTextKeys; ///< by pinned query tab
    /// A pinned text as it was read last, and after how many changes of its document.
    struct PinnedRead
    {
        quint64 revision = 0;
        QString text;
    };
    QHash<QString, PinnedRead> m_pinnedReads; ///< by text key
    /// Those being copied from their editors, and whether a save asked for them again meanwhile.
    QHash<QString, bool> m_pinsReadApart;
    /// The restored documents whose texts are still being read, by text key.
    std::vector<std::pair<QString, QPointer<QueryDocument>>> m_arrivingPins;
    bool m_savesAwaitPins = false; ///< a save was left until they are in
    /// Writes the texts unless they are those it wrote last.
    LatestChange<std::vector<PinnedText>> m_pinnedTextWrites;
    std::optional<WorkspaceTab> m_selectedTab;
    std::optional<WorkspaceTab> m_previewTab;
    std::optional<WorkspaceTab> m_lastDataTab;
    HubSections m_sections;
    std::optional<DumpLocation> m_restoreDump;
    QHash<WorkspaceTab, QueryDocument *> m_queryDocs;
    QHash<WorkspaceTab, ObjectDocument *> m_objectDocs;
    QHash<WorkspaceTab, TableState *> m_tableStates;
    QSet<WorkspaceTab> m_editedTables;
    QHash<WorkspaceTab, DesignState *> m_designStates;
    CompareState *m_compare = nullptr;
    DataCompareState *m_dataCompare = nullptr;
    std::optional<PendingCompare> m_pendingCompare;
    TransferRun *m_transfer = nullptr;
    UsersState *m_users;
    QHash<WorkspaceTab, FKTrail> m_fkTrails;
};

} // namespace tovra
