#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

#include <QElapsedTimer>

namespace tovra::UITest {

std::optional<int> call(AppModel &app)
{
    if (app.connections().empty())
        return 1;
    const ConnectionProfile profile = app.connections().front();
    app.open(profile);
    pause(2.0);
    ConnectionSession &session = openedSession(app, profile);
    QWidget &window = requireProductWindow();
    session.use("shop");
    awaitState([&session] { return session.schema() == "shop"; });

    session.newQuery("CALL two(5)");
    awaitEditorFocus();
    pause(0.8);
    key(&window, "⌘↩");
    QElapsedTimer started;
    started.start();
    pause(0.5);

    if (QueryDocument *document = session.selectedQueryDoc()) {
        while (document->runner().running() && started.elapsed() < 30'000)
            pause(0.2);
        log("CALL took " + QString::asprintf("%.2f", double(started.elapsed()) / 1000) + "s");
    }
    if (QueryDocument *document = session.selectedQueryDoc()) {
        const QueryResults &results = document->runner().results();
        QStringList summaries;
        for (qsizetype index = 0; index < results.count(); ++index) {
            const QueryResult &result = results.at(index).result();
            summaries << list(result.columnNames()) + ' ' + QString::number(result.rowCount()) + " rows";
        }
        log("CALL → " + QString::number(results.count()) + " result tabs: " + list(summaries)
            + " error=" + document->runner().error().value_or("-"));
    }
    if (const std::optional<QString> folder = optionalOutputFolder())
        Snapshots::capture("call", *folder);
    return 0;
}

} // namespace tovra::UITest
