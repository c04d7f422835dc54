#include "Tovra/Model/AppModel.h"

#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/RecordList.h"
#include "TovraCore/Backup/LegacyMigration.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Store/QueryLibrary.h"
#include "TovraCore/Store/Stores.h"

#include <QScopeGuard>

namespace tovra {

using namespace std::chrono_literals;

namespace {

/// How long a quit waits for the keyring, which may be waiting for the user to unlock it.
constexpr auto keyringPatience = 3s;
/// "service account" of each secret that a quit left unsaved.
constexpr SettingKey<QStringList> unsavedSecretsKey{"unsavedSecrets"};

} // namespace

struct AppModel::QueuedQueryHistory
{
    /// Runs to add, the oldest first, or another change.
    using Edit = std::variant<std::vector<QueryHistory::Entries>, std::function<void(QueryHistory::Entries &)>>;

    std::mutex mutex;
    std::vector<Edit> edits;
    bool publishes = false;                       ///< the main thread shows the history, and gets it after each change
    bool toPublish = false;                       ///< and hasn't got it yet
    std::optional<QueryHistory::Entries> entries; ///< the queue's own, read in its first turn that needs it

    bool hasTurnComing() const { return !edits.empty() || toPublish; }
};

AppModel::AppModel()
    : m_connections(Stores::connections().load()), m_projects(ConnectionProject::store().load()),
      m_jobs(Stores::jobs().load()), m_ai(AIConfig::load().value_or(AIConfig())), m_snippetWrites(Snippet::store()),
      m_snippetFolderWrites(Snippet::folderStore()), m_queuedQueryHistory(std::make_shared<QueuedQueryHistory>())
{
    // A folder that cannot be made is reported by the first save.
    Outcome<>::of(TovraPaths::ensure);

    if (const QUuid id = Settings::shared().get(Preferences::activeConnection);
        connection(id) && connection(id)->enabled)
        m_activeConnectionID = id;

    connect(&AppEvents::shared(), &AppEvents::toast, this, &AppModel::showError);
    connect(&AppEvents::shared(), &AppEvents::notice, this, [this](const QString &message) { show(message); });
    connect(&AppEvents::shared(), &AppEvents::openRestore, this, &AppModel::openRestore);
    connect(&Settings::shared(), &Settings::saveFailed, this,
            [this](const QString &reason) { showError("Couldn't save the settings: " + reason); });
    connect(&m_toastTimer, &QTimer::timeout, this, &AppModel::dismissToast);
    connect(&m_tick, &QTimer::timeout, this, &AppModel::reloadHistory);
    connect(&m_tick, &QTimer::timeout, this,
            [this] { std::ranges::for_each(sessions(), &ConnectionSession::savePinnedTabsInPassing); });
    m_tick.start(10s);

    loadQueryHistory();
    reloadHistory();
    reportUnsavedSecrets();
}

AppModel::~AppModel() = default;

bool AppModel::shutDown()
{
    savePinnedTabs();
    Settings::shared().flush();
    for (ConnectionSession *session : sessions())
        session->disconnectFromServer();

    // A cancelled backup still has to remove what it wrote.
    const bool hasOperations = !std::ranges::all_of(m_operations, &Operation::isFinished);
    std::ranges::for_each(m_operations, &Operation::cancel);
    waitForBackgroundWork(hasOperations ? 20s : 1s);

    // Every run that the history showed is kept, every saved query and secret, and each job's latest schedule. What
    // they answer is heard too: a schedule that failed pauses its job, which may write again. A keyring that asks to
    // be unlocked would hold the quit until someone answers, so it is waited for as long as it goes on storing, but
    // no longer once it has stored nothing for a few seconds; what it hasn't stored by then is named at the next start.
    bool isKeyringSilent = false;
    const auto unsaved = [this] {
        const std::lock_guard lock(m_unsavedSecrets->mutex);
        return m_unsavedSecrets->secrets.size();
    };
    const auto finishWrites = [&] {
        for (const WorkQueue *queue :
             {&m_queryHistoryQueue, &m_snippetQueue, &m_schedulerQueue, &ConnectionSession::pinnedTextQueue()})
            queue->waitUntilIdle(60s);
        for (size_t left = unsaved(); !isKeyringSilent && !m_keyringQueue.waitUntilIdle(keyringPatience);) {
            isKeyringSilent = unsaved() >= left;
            left = unsaved();
        }
    };
    finishWrites();
    deliverAnswers();
    finishWrites();
    noteUnsavedSecrets();
    // Those answers may have moved a tab or changed a setting.
    savePinnedTabs();
    ConnectionSession::pinnedTextQueue().waitUntilIdle(60s);
    Settings::shared().flush();

    startThread([] { SSHTunnelPool::shared().closeAll(); });
    return waitForBackgroundWork(1s);
}

void AppModel::savePinnedTabs()
{
    std::ranges::for_each(sessions(), &ConnectionSession::savePinnedTabs);
}

void AppModel::show(const QString &message, bool isError)
{
    m_toast = Toast{message, isError};
    m_toastTimer.start(isError ? 6s : 3s);
    emit toastChanged();
}

void AppModel::showLasting(const QString &message)
{
    show(message);
    m_toastTimer.start(6s);
}

void AppModel::dismissToast()
{
    m_toastTimer.stop();
    if (assign(m_toast, std::nullopt))
        emit toastChanged();
}

void AppModel::takeOverOldSecrets()
{
    m_keyringQueue
        .run(
            this, [] { LegacyMigration::copySecretsIfNeeded(); }, [](Outcome<>) {})
        .detach();
}

void AppModel::storeSecret(const QString &secret, const QString &service, const QString &account)
{
    storeSecret(secret, service, account, this, [this](Outcome<> stored) {
        if (!stored)
            showError("Couldn't store the secret, so it lasts only until Tovra quits. " + stored.error());
    });
}

void AppModel::storeSecret(const QString &secret, const QString &service, const QString &account, const QObject *owner,
                           std::function<void(Outcome<>)> stored)
{
    Keychain::stagePassword(secret, service, account);
    {
        const std::lock_guard lock(m_unsavedSecrets->mutex);
        m_unsavedSecrets->secrets.emplace(service, account);
    }
    const auto store = [=, unsaved = m_unsavedSecrets] {
        const auto stored = qScopeGuard([&] {
            const std::lock_guard lock(unsaved->mutex);
            unsaved->secrets.erase(unsaved->secrets.find({service, account}));
        });
        Keychain::writePassword(secret, service, account);
    };
    // Detached, since a write that is stopped before its turn would never start.
    m_keyringQueue.run(owner, store, std::move(stored)).detach();
}

void AppModel::noteUnsavedSecrets()
{
    QStringList names;
    {
        const std::lock_guard lock(m_unsavedSecrets->mutex);
        for (const auto &[service, account] : m_unsavedSecrets->secrets)
            names << service + ' ' + account;
    }
    names.removeDuplicates();
    if (!names.isEmpty())
        Settings::shared().set(unsavedSecretsKey, Settings::shared().get(unsavedSecretsKey) + names);
}

void AppModel::reportUnsavedSecrets()
{
    const QStringList names = Settings::shared().get(unsavedSecretsKey);
    if (names.isEmpty())
        return;
    QStringList secrets;
    for (const QString &name : names)
        secrets << secretDescription(name.section(' ', 0, 0), name.section(' ', 1));
    secrets.removeDuplicates();
    showError("Tovra quit while the keyring waited to be unlocked, so it may not have kept " + secrets.join(", ")
              + ". Enter " + (secrets.size() == 1 ? "it" : "them") + " again.");
    Settings::shared().remove(unsavedSecretsKey.name);
}

QString AppModel::secretDescription(const QString &service, const QString &account) const
{
    const std::optional<ConnectionProfile> profile = connection(QUuid::fromString(account));
    const QString of = profile ? " of “" + profile->displayName() + "”" : QString();
    if (service == Keychain::mysqlService)
        return "the password" + of;
    if (service == SSHConfig::keychainService)
        return "the SSH secret" + of;
    if (service == AIKeys::keychainService)
        return "the " + account + " API key";
    const auto job = std::ranges::find_if(
        m_jobs, [&](const BackupJob &job) { return job.cloud && uuidText(job.cloud->id) == account; });
    return job == m_jobs.end() ? "a bucket's secret key" : "the secret key of “" + job->name + "”";
}

const std::vector<Snippet> &AppModel::snippets()
{
    askForSnippets();
    return m_snippets;
}

const QStringList &AppModel::snippetFolders()
{
    askForSnippets();
    return m_snippetFolders;
}

QStringList AppModel::queryFolders()
{
    askForSnippets();
    return QueryLibrary::allFolders(m_snippets, m_snippetFolders);
}

namespace {

using SnippetFiles = std::pair<std::vector<Snippet>, QStringList>;

SnippetFiles readSnippetFiles()
{
    const std::vector<QString> folders = Snippet::folderStore().load();
    return {Snippet::store().load(), QStringList(folders.begin(), folders.end())};
}

} // namespace

void AppModel::askForSnippets()
{
    if (std::exchange(m_asksForSnippets, true))
        return;
    m_snippetQueue
        .run(this, readSnippetFiles,
             [this](Outcome<SnippetFiles> read) {
                 // Read as a damaged file would be, which the next save sets aside.
                 receiveSnippets(read ? std::move(*read) : SnippetFiles());
             })
        .detach();
}

void AppModel::readSnippetsNow()
{
    if (hasSnippets())
        return;
    m_asksForSnippets = true;
    // After the writes that are queued, which are what it holds.
    m_snippetQueue.waitUntilIdle(60s);
    receiveSnippets(readSnippetFiles());
}

void AppModel::receiveSnippets(SnippetFiles read)
{
    if (hasSnippets())
        return;
    // A whole list given meanwhile holds.
    if (!std::exchange(m_knowsSnippets, true))
        m_snippets = std::move(read.first);
    if (!std::exchange(m_knowsSnippetFolders, true))
        m_snippetFolders = std::move(read.second);
    emit snippetsChanged();
    for (auto &[context, then] : std::exchange(m_awaitingSnippets, {})) {
        if (context)
            then();
    }
}

void AppModel::whenSnippetsArrive(const QObject *context, std::function<void()> then)
{
    if (hasSnippets())
        return then();
    m_awaitingSnippets.emplace_back(context, std::move(then));
    askForSnippets();
}

void AppModel::saveSnippet(Snippet snippet, std::function<void(bool)> written)
{
    if (!m_knowsSnippets) {
        return whenSnippetsArrive(this, [this, snippet = std::move(snippet), written = std::move(written)] {
            saveSnippet(snippet, written);
        });
    }
    snippet.folder = QueryLibrary::normalize(snippet.folder);
    snippet.updated = QDateTime::currentDateTimeUtc();
    std::vector<Snippet> snippets = m_snippets;
    replaceOrAppend(snippets, snippet);
    setSnippets(std::move(snippets), std::move(written));
}

bool AppModel::reportSave(const Outcome<> &saved, const QString &what)
{
    if (!saved)
        showError("Couldn't save " + what + ": " + saved.error());
    return bool(saved);
}

std::function<void(const Outcome<> &)> AppModel::reporting(const QString &what, std::function<void(bool)> written)
{
    return [this, what, written = std::move(written)](const Outcome<> &saved) {
        const bool isWritten = reportSave(saved, what);
        if (written)
            written(isWritten);
    };
}

void AppModel::setSnippets(std::vector<Snippet> snippets, std::function<void(bool)> written)
{
    m_knowsSnippets = true;
    if (assign(m_snippets, std::move(snippets)))
        emit snippetsChanged();
    m_snippetWrites.write(m_snippetQueue, this, m_snippets, reporting("the saved queries", std::move(written)));
}

void AppModel::setSnippetFolders(QStringList folders, std::function<void(bool)> written)
{
    m_knowsSnippetFolders = true;
    if (assign(m_snippetFolders, std::move(folders)))
        emit snippetsChanged();
    m_snippetFolderWrites.write(m_snippetQueue, this, {m_snippetFolders.begin(), m_snippetFolders.end()},
                                reporting("the folders", std::move(written)));
}

void AppModel::loadQueryHistory()
{
    // Only favourites of earlier versions need the history at start.
    const auto read = [queued = m_queuedQueryHistory]() -> std::optional<QueryHistory::Entries> {
        if (!QueryHistory::hasFavourites())
            return std::nullopt;
        return queued->entries = QueryHistory::load();
    };
    m_queryHistoryQueue
        .run(this, read,
             [this](Outcome<std::optional<QueryHistory::Entries>> loaded) {
                 if (!loaded || !*loaded)
                     return;
                 // Read anyway, it is shown from now on.
                 {
                     const std::scoped_lock lock(m_queuedQueryHistory->mutex);
                     m_queuedQueryHistory->publishes = true;
                 }
                 m_asksForQueryHistory = m_hasQueryHistory = true;
                 m_queryHistory = **loaded;
                 emit queryHistoryChanged();

                 // Favourites of earlier versions become saved queries, and lose their mark only once those are on
                 // disk.
                 whenSnippetsArrive(this, [this, history = **loaded]() mutable {
                     const auto unmark = [this](bool written) {
                         if (!written)
                             return;
                         editQueryHistory([](QueryHistory::Entries &entries) {
                             for (QueryHistoryEntry &entry : entries)
                                 entry.favoriteName.reset();
                         });
                     };
                     std::vector<Snippet> snippets = m_snippets;
                     if (QueryLibrary::migrateFavorites(history, snippets) > 0)
                         setSnippets(std::move(snippets), unmark);
                     else
                         unmark(true);
                 });
             })
        .detach();
}

const QueryHistory::Entries &AppModel::queryHistory()
{
    if (!std::exchange(m_asksForQueryHistory, true))
        queueQueryHistoryTurn([](QueuedQueryHistory &queued) { queued.publishes = queued.toPublish = true; });
    return m_queryHistory;
}

void AppModel::recordQueryRun(QueryHistory::Entries run)
{
    queueQueryHistoryTurn([&run](QueuedQueryHistory &queued) {
        using Runs = std::vector<QueryHistory::Entries>;
        Runs *runs = queued.edits.empty() ? nullptr : std::get_if<Runs>(&queued.edits.back());
        if (!runs)
            runs = &std::get<Runs>(queued.edits.emplace_back(Runs()));
        runs->push_back(std::move(run));
    });
}

void AppModel::editQueryHistory(std::function<void(QueryHistory::Entries &)> edit)
{
    queueQueryHistoryTurn([&edit](QueuedQueryHistory &queued) { queued.edits.emplace_back(std::move(edit)); });
}

void AppModel::queueQueryHistoryTurn(const std::function<void(QueuedQueryHistory &)> &change)
{
    {
        const std::scoped_lock lock(m_queuedQueryHistory->mutex);
        const bool hasTurnComing = m_queuedQueryHistory->hasTurnComing();
        change(*m_queuedQueryHistory);
        if (hasTurnComing)
            return;
    }
    const auto turn = [this, queued = m_queuedQueryHistory](const TaskContext &task) {
        std::vector<QueuedQueryHistory::Edit> edits;
        bool publishes = false, toPublish = false;
        {
            const std::scoped_lock lock(queued->mutex);
            edits = std::exchange(queued->edits, {});
            publishes = queued->publishes;
            toPublish = std::exchange(queued->toPublish, false);
        }
        if (!queued->entries)
            queued->entries = QueryHistory::load();
        QueryHistory::Entries &entries = *queued->entries;
        for (QueuedQueryHistory::Edit &edit : edits) {
            if (auto *runs = std::get_if<std::vector<QueryHistory::Entries>>(&edit))
                entries = QueryHistory::addingRuns(std::move(*runs), std::move(entries));
            else
                std::get<std::function<void(QueryHistory::Entries &)>>(edit)(entries);
        }
        if (publishes && (toPublish || !edits.empty())) {
            task.post([this, copy = entries]() mutable {
                m_queryHistory = std::move(copy);
                m_hasQueryHistory = true;
                emit queryHistoryChanged();
            });
        }
        if (!edits.empty())
            QueryHistory::save(entries);
    };
    m_queryHistoryQueue
        .run(this, turn,
             [this](Outcome<> saved) {
                 if (!saved)
                     showError("Couldn't save the query history: " + saved.error());
             })
        .detach();
}

void AppModel::setAI(const AIConfig &config)
{
    if (!assign(m_ai, config))
        return;
    m_ai.save();
    emit aiChanged();
}

} // namespace tovra
