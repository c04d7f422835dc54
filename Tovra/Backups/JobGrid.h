#pragma once

#include "TovraCore/Store/BackupJob.h"

#include <QScrollArea>

namespace tovra {

class AppModel;
class JobCard;

/// The job cards in as many columns as fit, each at least 340 pixels wide. Only the cards on screen exist; scrolling
/// hands them other jobs.
class JobGrid : public QScrollArea
{
    Q_OBJECT

public:
    JobGrid(AppModel &app, std::function<void(const BackupJob &)> onEdit);

    void setJobs(std::vector<BackupJob> jobs);
    /// Shows the jobs again, as the model now has them.
    void refresh();
    /// The cards that exist now, on screen or not.
    std::vector<JobCard *> cards() const { return m_cards; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    int columns() const;
    int cardHeight() const;
    void place();
    void queuePlace();

    AppModel &m_app;
    std::function<void(const BackupJob &)> m_onEdit;
    std::vector<BackupJob> m_jobs;
    QWidget *m_content;
    std::vector<JobCard *> m_cards;
    std::vector<int> m_shown; ///< the job that each card shows, or -1
    mutable int m_cardHeight = 0;
    bool m_placeQueued = false;
    /// How many more cards the turn that places them may make, or measure.
    int m_toMake = 0;
};

} // namespace tovra
