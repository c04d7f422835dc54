#pragma once

#include "Tovra/Kit/Surface.h"

namespace tovra {

class AppModel;
class HistoryTable;
class StateView;

/// The backups, restores and imports running now, each with its progress, above the history of all runs, including
/// those that the scheduler started.
class ActivityView : public Surface
{
    Q_OBJECT

public:
    explicit ActivityView(AppModel &app);

    HistoryTable *history() const { return m_history; }

private:
    void refreshOperations();
    void refreshHistory();

    AppModel &m_app;
    QWidget *m_operations;
    HistoryTable *m_history;
    StateView *m_noRuns;
};

} // namespace tovra
