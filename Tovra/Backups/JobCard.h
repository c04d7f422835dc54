#pragma once

#include "Tovra/Kit/Surface.h"
#include "TovraCore/Store/BackupJob.h"

namespace tovra {

class AppModel;
class Button;
class Label;
class ProgressCard;
class Spinner;
class Stat;
class Switch;

/// One backup job: what it backs up and where, its schedule switch and actions, its last run, and while it runs,
/// its progress. A card is reused for another job by `show`, and changes only when that is called.
class JobCard : public Surface
{
    Q_OBJECT

public:
    JobCard(AppModel &app, std::function<void(const BackupJob &)> onEdit);

    void show(const BackupJob &job);
    const BackupJob &job() const { return m_job; }
    /// Whether the job's connection exists and is active.
    bool connectionActive() const;

private:
    void fillMenu(class Menu &menu);
    void confirmDelete();

    AppModel &m_app;
    std::function<void(const BackupJob &)> m_onEdit;
    BackupJob m_job;

    Label *m_name;
    Label *m_source;
    class SymbolView *m_destinationSymbol;
    Label *m_destination;
    QWidget *m_switchBox;
    Switch *m_switch;
    Label *m_switchLabel;
    ProgressCard *m_progress;
    QWidget *m_runningSpace;
    QWidget *m_idle;
    Stat *m_schedule;
    Stat *m_lastRun;
    Stat *m_size;
    Label *m_message;
    Label *m_next;
    Spinner *m_finding;
    Button *m_backUp;
};

} // namespace tovra
