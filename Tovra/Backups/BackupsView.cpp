#include "Tovra/Backups/BackupsView.h"

#include "Tovra/Backups/JobEditor.h"
#include "Tovra/Backups/JobGrid.h"
#include "Tovra/Backups/ShellBanner.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/JobEditorState.h"
#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/Base/Text.h"

#include <QThread>
#include <QTimer>

namespace tovra {

BackupsView::BackupsView(AppModel &app, std::optional<QUuid> connectionID)
    : m_app(app), m_connectionID(connectionID),
      m_new(named(new Button("New Backup", Button::Role::primary, "plus"), "newBackup")), m_empty(new StateView),
      m_create(new Button("Create Backup", Button::Role::primary)),
      m_grid(new JobGrid(app, [this](const BackupJob &job) { edit(job); })), m_clock(new QTimer(this))
{
    setObjectName("backupsView");
    m_new->onClick([this] { edit(newJob()); });
    m_create->onClick([this] { edit(newJob()); });
    // The threads that a new job of this connection would take, as its editor says.
    const std::optional<ConnectionProfile> profile = connectionID ? app.connection(*connectionID) : std::nullopt;
    const int threads =
        profile ? BackupEngine::autoThreads(*profile, QThread::idealThreadCount()) : DumpOptions{}.resolvedThreads();
    m_empty->showEmpty("externaldrive.badge.timemachine", "No backups yet",
                       nativeText("Set one up in under a minute. Tovra picks sensible defaults — ")
                           + counted(threads, "thread")
                           + nativeText(", zstd compression, a consistent snapshot, and keeps your last 7 backups."));
    m_empty->addButton(m_create);

    Column{
        Column{
            new PageHeader("Backups", "Parallel, compressed, consistent dumps powered by MySQL Shell.", {}, m_new),
            new ShellBanner(app),
        }
            .spacing(16)
            .margins(24, 24, 24, 0),
        grow(Column{m_empty, grow(m_grid)}.margins(24, 0, 24, 24).widget()),
    }
        .spacing(16)
        .attachTo(this);

    connect(&app, &AppModel::jobsChanged, this, &BackupsView::refreshJobs);
    connect(&app, &AppModel::connectionsChanged, this, &BackupsView::refreshJobs);
    for (const auto signal : {&AppModel::historyChanged, &AppModel::operationsChanged, &AppModel::shellStatusChanged,
                              &AppModel::findingDumpsChanged})
        connect(&app, signal, m_grid, &JobGrid::refresh);
    // Relative times age.
    connect(m_clock, &QTimer::timeout, m_grid, &JobGrid::refresh);
    m_clock->start(30'000);
    refreshJobs();
}

void BackupsView::showEvent(QShowEvent *event)
{
    Surface::showEvent(event);
    m_grid->refresh();
}

std::vector<BackupJob> BackupsView::jobs() const
{
    std::vector<BackupJob> shown;
    std::ranges::copy_if(m_app.jobs(), std::back_inserter(shown),
                         [&](const BackupJob &job) { return !m_connectionID || job.connectionID == *m_connectionID; });
    return shown;
}

BackupJob BackupsView::newJob() const
{
    const auto profile = m_connectionID                ? m_app.connection(*m_connectionID)
                         : m_app.connections().empty() ? std::nullopt
                                                       : std::optional(m_app.connections().front());
    return profile ? JobEditorState::newJob(m_app, *profile) : BackupJob{};
}

void BackupsView::edit(const BackupJob &job)
{
    JobEditor::present(this, m_app, job);
}

void BackupsView::refreshJobs()
{
    const std::vector<BackupJob> shown = jobs();
    const bool hasConnections = !m_app.connections().empty();
    m_new->setEnabled(hasConnections);
    m_create->setEnabled(hasConnections);
    m_empty->setVisible(shown.empty());
    m_grid->setVisible(!shown.empty());
    m_grid->setJobs(shown);
}

} // namespace tovra
