#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

#include <QElapsedTimer>

namespace tovra::UITest {

std::optional<int> stop(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    QWidget &window = requireProductWindow();

    session.newQuery("SELECT 1;\n"
                     "SELECT COUNT(*) FROM information_schema.COLUMNS a, information_schema.COLUMNS b, "
                     "information_schema.COLUMNS c;\n"
                     "SELECT 3;");
    awaitEditorFocus();
    pause(0.8);
    key(&window, "⇧⌘↩");
    awaitState([&session] { return session.selectedQueryDoc() && session.selectedQueryDoc()->runner().running(); });
    pause(1.5);
    Snapshots::capture("1-running", folder);

    QElapsedTimer stopped;
    stopped.start();
    key(&window, "⌘.");
    QueryDocument *document = session.selectedQueryDoc();
    if (!document) {
        log("no query tab");
        return 1;
    }
    const QueryRunner &runner = document->runner();
    while (runner.running() && stopped.elapsed() < 10'000)
        pause(0.1);
    log("stopped in " + QString::asprintf("%.2f", double(stopped.elapsed()) / 1000)
        + "s running=" + flag(runner.running()) + " results=" + QString::number(runner.results().count())
        + " note=" + runner.stoppedNote().value_or("-") + " error=" + runner.error().value_or("-"));
    pause(0.5);
    Snapshots::capture("2-stopped", folder);

    key(&window, "⌘↩");
    pause(0.2);
    awaitRun(document);
    pause(0.8);
    log("after: results=" + QString::number(runner.results().count()) + " error=" + runner.error().value_or("-")
        + " note=" + runner.stoppedNote().value_or("-"));
    return 0;
}

} // namespace tovra::UITest
