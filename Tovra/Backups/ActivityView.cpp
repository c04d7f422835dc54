#include "Tovra/Backups/ActivityView.h"

#include "Tovra/Backups/HistoryTable.h"
#include "Tovra/Backups/ProgressCard.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

ActivityView::ActivityView(AppModel &app)
    : m_app(app), m_operations(new QWidget), m_history(new HistoryTable(app)), m_noRuns(named(new StateView, "noRuns"))
{
    setObjectName("activityView");
    m_noRuns->showEmpty("clock.arrow.circlepath", "No past runs yet",
                        "Backups, restores and imports are listed here when they end, scheduled ones too.");
    Column{
        Column{new PageHeader("Activity", "Running and recent backups, restores and imports.")}.margins(24, 24, 24, 12),
        m_operations,
        grow(m_history),
        grow(m_noRuns),
    }
        .spacing(0)
        .attachTo(this);
    connect(&app, &AppModel::operationsChanged, this, &ActivityView::refreshOperations);
    connect(&app, &AppModel::historyChanged, this, &ActivityView::refreshHistory);
    refreshOperations();
    refreshHistory();
}

void ActivityView::refreshHistory()
{
    m_history->setVisible(!m_app.history().empty());
    m_noRuns->setVisible(m_app.history().empty());
}

void ActivityView::refreshOperations()
{
    Column cards;
    for (Operation *operation : m_app.operations()) {
        auto *progress = new ProgressCard;
        progress->show(operation);
        cards.add(
            Column{(new Label(operation->title, TextStyle::headline))->eliding(), progress}.spacing(8).margins(16).on(
                Surface::Level::card));
    }
    replaceContent(m_operations, cards.spacing(10).margins(24, 0, 24, m_app.operations().empty() ? 0 : 12));
    m_operations->setVisible(!m_app.operations().empty());
}

} // namespace tovra
