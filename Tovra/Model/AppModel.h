#pragma once

#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/GuideState.h"
#include "Tovra/Model/LatestWrite.h"
#include "Tovra/Model/Operation.h"
#include "TovraCore/AI/AIConfig.h"
#include "TovraCore/Backup/ImportEngine.h"
#include "TovraCore/Backup/RestoreEngine.h"
#include "TovraCore/Store/BackupJob.h"
#include "TovraCore/Store/ConnectionProject.h"
#include "TovraCore/Store/QueryHistory.h"
#include "TovraCore/Store/Snippet.h"

#include <QTimer>

#include <map>
#include <mutex>
#include <set>

namespace tovra {

/// One entry of the tab strip, which spans all connections.
struct OpenTab
{
    ConnectionSession *session = nullptr;
    WorkspaceTab tab;

    LiveTabKey key() const { return {session->profile().id, tab}; }
    bool operator==(const OpenTab &) const = default;
};

/// Everything that the screens share: the saved lists, the open sessions, the running operations and the toast.
/// Main thread only. A change is written at once (the saved queries' on another thread); if that fails, a toast
/// says so and the change stays in memory.
class AppModel : public QObject
{
    Q_OBJECT

public:
    struct Toast
    {
        QString message;
        bool isError = false;

        bool operator==(const Toast &) const = default;
    };

    struct ShellStatus
    {
        enum class State { checking, ready, missing };

        State state = State::checking;
        QString text; ///< the version, or why it is missing
        QString path; ///< of the program that was found, links resolved

        bool operator==(const ShellStatus &) const = default;
    };

    static constexpr size_t liveTabLimit = 8;

    AppModel();
    ~AppModel() override;

    /// The termination work: saves the pinned tabs, ends all work and tunnels, and waits a little for them. The
    /// writes already queued (the history, the saved queries, secrets and schedules) are waited for to their end.
    /// False when a thread is still stuck, in which case the process must end without running destructors.
    bool shutDown();

    const std::optional<Toast> &toast() const { return m_toast; }
    void show(const QString &message, bool isError = false);
    void showError(const QString &message) { show(message, true); }
    /// A success with something to read in it, which stays in view as long as a failure.
    void showLasting(const QString &message);
    void dismissToast();

    // Connections and projects

    const std::vector<ConnectionProfile> &connections() const { return m_connections; }
    std::optional<ConnectionProfile> connection(const QUuid &id) const;
    /// An absent secret stays as it is, and an empty one is removed. An open session connects anew.
    void save(ConnectionProfile profile, const std::optional<QString> &password = std::nullopt,
              const std::optional<QString> &sshSecret = std::nullopt);
    void setEnabled(ConnectionProfile profile, bool enabled);
    void remove(ConnectionProfile profile);

    const std::vector<ConnectionProject> &projects() const { return m_projects; }
    ConnectionProject addProject(const QString &name, std::optional<ColorTag> color = std::nullopt);
    /// Stores a new name or colour.
    void save(const ConnectionProject &project);
    void deleteProject(ConnectionProject project);
    void setProject(const QUuid &profileID, const std::optional<QUuid> &projectID);

    /// Copies the secrets that the product's earlier name left in the keyring, on the keyring's queue, ahead of every
    /// later write there. Secrets read meanwhile wait for it.
    void takeOverOldSecrets();
    /// This process reads the secret at once; the keyring gets it in the background, and quitting waits for it.
    void storeSecret(const QString &secret, const QString &service, const QString &account);
    /// The same, but `stored` hears on the main thread whether the keyring took it, unless `owner` is gone by then,
    /// in place of the error shown otherwise. The write goes ahead without its owner.
    void storeSecret(const QString &secret, const QString &service, const QString &account, const QObject *owner,
                     std::function<void(Outcome<>)> stored);

    // Sessions and tabs

    const std::optional<QUuid> &activeConnectionID() const { return m_activeConnectionID; }
    /// These three give null when there is none, and create a session on first use without connecting it.
    ConnectionSession *session(const QUuid &profileID);
    ConnectionSession *activeSession();
    QueryDocument *activeQueryDoc();
    /// The sessions that exist, in the order of the connections.
    std::vector<ConnectionSession *> sessions() const;
    ConnectionSession *existingSession(const QUuid &profileID) const { return m_sessions.value(profileID); }
    std::vector<OpenTab> openTabs() const;

    /// Makes the profile active and connects it.
    void open(const ConnectionProfile &profile);
    void activate(ConnectionSession &session, const WorkspaceTab &tab, bool keep = false);
    /// Wraps around at both ends.
    void selectTabByOffset(int offset);
    /// Counts from 1; 9 is the last tab.
    void selectTabByNumber(int number);
    void reloadCurrent();
    /// Reloads the active session's catalog, and says how that went.
    void refreshSchema();
    void runAllOrOpenEditor();

    /// The open tabs whose widgets are worth keeping, the least recently shown first.
    const std::vector<LiveTabKey> &liveTabs() const { return m_liveTabs; }
    void touchLiveTab(const LiveTabKey &key);

    // Queries and the assistant

    /// The saved queries and the folders that exist while empty are read when first asked for, since start-up
    /// needn't hold what nothing shows yet: empty until they arrive, with `snippetsChanged`.
    const std::vector<Snippet> &snippets();
    const QStringList &snippetFolders();
    /// Every folder that is listed or in use, sorted for display.
    QStringList queryFolders();
    /// Whether both lists have arrived.
    bool hasSnippets() const { return m_knowsSnippets && m_knowsSnippetFolders; }
    /// Runs `then` once both lists have arrived, at once when they have, and not at all if `context` is gone.
    void whenSnippetsArrive(const QObject *context, std::function<void()> then);
    /// For a sheet that opens at a key and must know them at once: reads them here unless they have arrived.
    /// Blocks, the first time only.
    void readSnippetsNow();
    /// A change goes into memory at once and is written on another thread; `written` then hears whether the file
    /// was written. A failure shows an error and leaves the file as it was, and the change in memory. `shutDown`
    /// waits for every write. A saved query waits for the lists to arrive; a whole list replaces what they hold.
    void saveSnippet(Snippet snippet, std::function<void(bool)> written = {});
    void setSnippets(std::vector<Snippet> snippets, std::function<void(bool)> written = {});
    void setSnippetFolders(QStringList folders, std::function<void(bool)> written = {});

    /// Read when first asked for, since start-up needn't hold a history that nothing shows: empty until it arrives,
    /// with `queryHistoryChanged`.
    const QueryHistory::Entries &queryHistory();
    /// Whether the history asked for has arrived.
    bool hasQueryHistory() const { return m_hasQueryHistory; }
    /// Adds a run's statements, the oldest first, and saves the history. Runs that come while the history's worker
    /// is busy go in together, in one pass and one save.
    void recordQueryRun(QueryHistory::Entries run);
    /// Changes the history and saves it. The file can be large, so `edit` runs on another thread, in its turn among
    /// the runs, and edits made while a save is under way are saved together. `shutDown` waits for every save.
    void editQueryHistory(std::function<void(QueryHistory::Entries &)> edit);

    const AIConfig &ai() const { return m_ai; }

    GuideState &guide() { return m_guide; }
    void setAI(const AIConfig &config);

    // Backups, restores and imports

    static QString cliPath();
    /// The first screen that asks starts the check; until it ends the state is `checking`.
    const ShellStatus &shellStatus();
    void checkShell();

    const std::vector<BackupJob> &jobs() const { return m_jobs; }
    /// The job whose dumps lie in the same folder or under the same bucket prefix, if another has it.
    std::optional<BackupJob> sharingDestination(const BackupJob &job) const;
    /// Returns the job as saved: a new one is renamed if another job already writes to its folder.
    /// When its schedule cannot be installed, the job is kept paused, which is what is installed, and a toast says
    /// why. `scheduled` then hears false, and otherwise true.
    BackupJob save(BackupJob job, std::function<void(bool)> scheduled = {});
    /// Pauses or resumes the schedule, and says so.
    void setEnabled(const BackupJob &job, bool enabled);
    /// Also removes the bucket's secret, unless another job uses it. The dumps stay.
    void remove(BackupJob job);
    /// Removes the secret of a bucket that no job uses any longer.
    void forgetCloudSecret(const CloudTarget &target);
    /// Lists the job's dumps in the background and opens the restore screen on the newest complete one.
    void restoreLatest(const BackupJob &job);
    /// Whether `restoreLatest` is still looking for the job's dumps.
    bool isFindingDump(const QUuid &jobID) const { return m_findingDumps.contains(jobID); }

    const std::vector<RunRecord> &history() const { return m_history; }
    std::optional<RunRecord> lastRun(const BackupJob &job) const;

    /// Newest first. One is deleted a few seconds after it finished.
    const std::vector<Operation *> &operations() const { return m_operations; }
    /// The job's unfinished operation, or null.
    Operation *operation(const BackupJob &job) const;
    void runBackup(const BackupJob &job);
    void runRestore(const DumpLocation &dump, const ConnectionProfile &profile, const RestoreOptions &options);
    void runImport(const TableImport &import, const ConnectionProfile &profile);

signals:
    void toastChanged();
    void connectionsChanged();
    void projectsChanged();
    void activeConnectionChanged();
    /// A session came, went, or changed its state. One that went is deleted once the event loop runs again.
    void sessionsChanged();
    /// Anything that `openTabs` or a session's `tabsChanged` stands for.
    void tabsChanged();
    void liveTabsChanged();
    /// A live tab took another identity (`ConnectionSession::retargetTab`); its page stays.
    void liveTabRetargeted(const LiveTabKey &from, const LiveTabKey &to);
    void snippetsChanged();
    void queryHistoryChanged();
    void aiChanged();
    void shellStatusChanged();
    void jobsChanged();
    void historyChanged();
    void operationsChanged();
    void findingDumpsChanged();
    /// Emit this to ask the main window for the connection manager.
    void connectionManagerRequested();

private:
    template <class Record>
    bool write(const JSONFile<Record> &file, const std::vector<Record> &records, const QString &what)
    {
        return reportSave(Outcome<>::of([&] { file.save(records); }), what);
    }
    /// Tells the user when a save failed, and returns whether it was written.
    bool reportSave(const Outcome<> &saved, const QString &what);
    /// The same for a save on a worker, which then tells the caller of the write.
    std::function<void(const Outcome<> &)> reporting(const QString &what, std::function<void(bool)> written);

    void askForSnippets();
    void receiveSnippets(std::pair<std::vector<Snippet>, QStringList> read);
    void loadQueryHistory();
    void reloadHistory();
    void savePinnedTabs();
    void writeConnections();
    void writeProjects();
    void writeJobs();
    /// Installs or removes the job's timer on the scheduler's queue, after the changes to it that are already under
    /// way; a change still waiting for its turn gives way to this one.
    void schedule(const BackupJob &job, std::function<void(const Outcome<> &)> done);
    void makeActive(ConnectionSession &session);
    void endSession(const QUuid &profileID);
    void setLiveTabs(std::vector<LiveTabKey> keys);
    Operation &startOperation(RunRecord::Kind kind, const QString &title, std::optional<QUuid> jobID,
                              Operation::Engine engine);
    void finish(Operation &operation, const RunRecord &record);
    void openRestore(const DumpLocation &dump, const QUuid &connectionID);
    void onSuccess(Operation &operation, const QUuid &profileID, std::function<void(ConnectionSession &)> action);

    std::vector<ConnectionProfile> m_connections;
    std::vector<ConnectionProject> m_projects;
    std::vector<BackupJob> m_jobs;
    std::vector<RunRecord> m_history;
    std::vector<Snippet> m_snippets;
    QStringList m_snippetFolders;
    bool m_asksForSnippets = false;
    bool m_knowsSnippets = false;
    bool m_knowsSnippetFolders = false;
    std::vector<std::pair<QPointer<const QObject>, std::function<void()>>> m_awaitingSnippets;
    QueryHistory::Entries m_queryHistory;
    AIConfig m_ai;

    QHash<QUuid, ConnectionSession *> m_sessions;
    std::optional<QUuid> m_activeConnectionID;
    std::vector<LiveTabKey> m_liveTabs;
    std::vector<Operation *> m_operations;
    std::map<QUuid, Task> m_findingDumps;
    ShellStatus m_shellStatus;
    GuideState m_guide;
    std::optional<Toast> m_toast;

    QTimer m_toastTimer;
    QTimer m_tick;
    Task m_shellCheck;
    bool m_shellChecked = false;
    Task m_historyLoad;
    // Separate queues, so that a locked keyring holds up nothing else.
    WorkQueue m_keyringQueue;
    /// What `storeSecret` handed to the keyring's queue and it hasn't stored yet, as "service account".
    struct UnsavedSecrets
    {
        std::mutex mutex;
        std::multiset<std::pair<QString, QString>> secrets;
    };
    std::shared_ptr<UnsavedSecrets> m_unsavedSecrets = std::make_shared<UnsavedSecrets>();
    /// Names the secrets that a quit left unsaved in the keyring, and the next start says so.
    void noteUnsavedSecrets();
    void reportUnsavedSecrets();
    QString secretDescription(const QString &service, const QString &account) const;
    WorkQueue m_schedulerQueue;
    WorkQueue m_queryHistoryQueue;
    WorkQueue m_snippetQueue;
    /// By job: its schedule as its latest change asks, installed on the scheduler's queue.
    std::map<QUuid, std::unique_ptr<LatestChange<BackupJob>>> m_schedules;
    LatestWrite<Snippet> m_snippetWrites;
    LatestWrite<QString> m_snippetFolderWrites;
    /// The history as that queue holds it, and what waits for the queue's next turn, which takes all of it.
    struct QueuedQueryHistory;
    void queueQueryHistoryTurn(const std::function<void(QueuedQueryHistory &)> &change);
    std::shared_ptr<QueuedQueryHistory> m_queuedQueryHistory;
    bool m_asksForQueryHistory = false;
    bool m_hasQueryHistory = false;
};

} // namespace tovra
