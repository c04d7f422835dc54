#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/DesignState.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

std::optional<int> features(AppModel &app)
{
    const QString folder = beginScenario(app);
    ConnectionSession &session = openedSession(app, app.connections().front());
    QWidget *window = requiredMainWindow();
    useDatabase(session, "erd_demo");
    pause(1.0);

    emit AppEvents::shared().quickOpen();
    pause(0.8);
    QWidget *palette = drive::topSheet() ? static_cast<QWidget *>(drive::topSheet()) : window;
    queueKey(palette, Qt::Key_Down);
    queueKey(palette, Qt::Key_Down);
    pause(0.6);
    Snapshots::capture("1-palette-down-down", folder);
    queueKey(palette, Qt::Key_Return);
    pause(1.0);
    log("palette ↓↓⏎ opened: " + (session.selectedTab() ? session.selectedTab()->id() : QString("nothing")));

    session.open({.kind = WorkspaceTab::Kind::erd}, true);
    pause(1.5);
    Snapshots::capture("2-erd", folder);
    const WorkspaceTab design = WorkspaceTab::design("erd_demo", "bookings");
    session.open(design, true);
    pause(1.2);
    session.designState(design).setSection(DesignState::Section::relations);
    pause(1.0);
    Snapshots::capture("3-relations", folder);

    session.newQuery("SELECT status, COUNT(*) AS bookings, SUM(s.price) AS revenue FROM bookings b JOIN services s ON "
                     "s.id = b.service_id GROUP BY status");
    pause(0.6);
    key(window, "⌘↩");
    if (QueryDocument *document = session.selectedQueryDoc())
        awaitState([document] { return !document->runner().running(); });
    pause(1.2);
    if (QueryDocument *document = session.selectedQueryDoc())
        document->setShowChart(true);
    pause(1.0);
    Snapshots::capture("4-chart", folder);
    app.queryHistory();
    awaitState([&app] { return app.hasQueryHistory(); });
    const QueryHistory::Entries &history = app.queryHistory();
    log("history entries: " + QString::number(history.size())
        + " first: " + (history.empty() ? QString("-") : history.front().sql.left(40)));
    return 0;
}

} // namespace tovra::UITest
