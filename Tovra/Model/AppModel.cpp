#include "Tovra/Model/AppModel.h"

#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/RecordList.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Server/SSHTunnel.h"
#include "TovraCore/Store/QueryLibrary.h"
#include "TovraCore/Store/Stores.h"

namespace tovra {

using namespace std::chrono_literals;

AppModel::AppModel()
    : m_connections(Stores::connections().load()), m_projects(ConnectionProject::store().load()),
      m_jobs(Stores::jobs().load()), m_snippets(Snippet::store().load()), m_ai(AIConfig::load().value_or(AIConfig())),
      m_queuedQueryHistory(std::make_shared<QueuedQueryHistory>())
{
    // A folder that cannot be made is reported by the first save.
    Outcome<>::of(TovraPaths::ensure);

    std::ranges::copy(Snippet::folderStore().load(), std::back_inserter(m_snippetFolders));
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
    connect(&m_tick, &QTimer::timeout, this, &AppModel::savePinnedTabs);
    m_tick.start(10s);

    loadQueryHistory();
    reloadHistory();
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

    // Every run that the history showed is kept.
    m_queryHistoryQueue.waitUntilIdle(60s);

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

void AppModel::storeSecret(const QString &secret, const QString &service, const QString &account)
{
    Keychain::stagePassword(secret, service, account);
    m_keyringQueue
        .run(
            this, [=] { Keychain::setPassword(secret, service, account); },
            [this](Outcome<> stored) {
                if (!stored)
                    showError("Couldn't store the secret, so it lasts only until Tovra quits. " + stored.error());
            })
        .detach();
}

QStringList AppModel::queryFolders() const
{
    return QueryLibrary::allFolders(m_snippets, m_snippetFolders);
}

bool AppModel::saveSnippet(Snippet snippet)
{
    snippet.folder = QueryLibrary::normalize(snippet.folder);
    snippet.updated = QDateTime::currentDateTimeUtc();
    std::vector<Snippet> snippets = m_snippets;
    replaceOrAppend(snippets, snippet);
    return setSnippets(std::move(snippets));
}

bool AppModel::setSnippets(std::vector<Snippet> snippets)
{
    if (assign(m_snippets, std::move(snippets)))
        emit snippetsChanged();
    return write(Snippet::store(), m_snippets, "the saved queries");
}

bool AppModel::setSnippetFolders(QStringList folders)
{
    if (assign(m_snippetFolders, std::move(folders)))
        emit snippetsChanged();
    return write(Snippet::folderStore(), {m_snippetFolders.begin(), m_snippetFolders.end()}, "the folders");
}

void AppModel::loadQueryHistory()
{
    const auto load = [queued = m_queuedQueryHistory] { return queued->entries = QueryHistory::load(); };
    m_queryHistoryQueue
        .run(this, load,
             [this](Outcome<QueryHistory::Entries> loaded) {
                 if (!loaded)
                     return;
                 m_queryHistory = *loaded;
                 emit queryHistoryChanged();

                 // Favourites of earlier versions become saved queries, and lose their mark only once those are on
                 // disk.
                 std::vector<Snippet> snippets = m_snippets;
                 const bool added = QueryLibrary::migrateFavorites(*loaded, snippets) > 0;
                 if (*loaded == m_queryHistory || (added && !setSnippets(std::move(snippets))))
                     return;
                 editQueryHistory([](QueryHistory::Entries &entries) {
                     for (QueryHistoryEntry &entry : entries)
                         entry.favoriteName.reset();
                 });
             })
        .detach();
}

void AppModel::editQueryHistory(std::function<void(QueryHistory::Entries &)> edit)
{
    ++m_queuedQueryHistory->pendingEdits;
    const auto work = [this, queued = m_queuedQueryHistory, edit = std::move(edit)](const TaskContext &task) {
        edit(queued->entries);
        // The last of the edits queued together shows and saves them all.
        if (--queued->pendingEdits > 0)
            return;
        task.post([this, copy = queued->entries] {
            m_queryHistory = copy;
            emit queryHistoryChanged();
        });
        QueryHistory::save(queued->entries);
    };
    m_queryHistoryQueue
        .run(this, work,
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
