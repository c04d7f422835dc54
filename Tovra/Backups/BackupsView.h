#pragma once

#include "Tovra/Kit/Surface.h"
#include "TovraCore/Store/BackupJob.h"

namespace tovra {

class AppModel;
class Button;
class JobGrid;
class StateView;

/// The backup jobs of one connection, or of all when it has none: a card for each, and the way to make more.
class BackupsView : public Surface
{
    Q_OBJECT

public:
    BackupsView(AppModel &app, std::optional<QUuid> connectionID);

    /// In the order of the jobs file.
    std::vector<BackupJob> jobs() const;
    /// What "New Backup" opens: the defaults, for this connection or else the first.
    BackupJob newJob() const;
    void edit(const BackupJob &job);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshJobs();

    AppModel &m_app;
    std::optional<QUuid> m_connectionID;
    Button *m_new;
    StateView *m_empty;
    Button *m_create;
    JobGrid *m_grid;
    QTimer *m_clock;
};

} // namespace tovra
