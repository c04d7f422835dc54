#include "Tovra/Backups/RestoreView.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/Backup/BackupEngine.h"

#include <thread>

namespace tovra::UITest {

namespace {

/// Runs the job on a thread of its own while the interface goes on; stops and waits for it if the check ends early.
std::optional<RunRecord> backUp(const BackupJob &job, const ConnectionProfile &profile)
{
    auto record = std::make_shared<std::optional<RunRecord>>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::jthread run([job, profile, record, done](std::stop_token stop) {
        *record = BackupEngine::run(job, profile, false, {.stop = stop});
        *done = true;
    });
    while (!*done)
        pause(0.2);
    run.join();
    return *record;
}

} // namespace

std::optional<int> restoreUI(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app, 2.5);
    const QString folder = outputFolder();

    const BackupJob job{.name = "ui",
                        .connectionID = session.profile().id,
                        .scope = {BackupScope::Schemas{{"shop"}}},
                        .destination = folder + "/bk",
                        .retention = {.keepLast = 7}};
    const std::optional<RunRecord> record = backUp(job, session.profile());
    log("backup " + (record ? rawValue(record->status) : QString("-")));

    if (ConnectionSession *active = app.activeSession())
        active->newQuery("select * from orders");
    awaitEditorFocus();
    pause(0.6);
    if (QWidget *window = drive::mainWindow()) {
        key(window, "⌘↩");
        pause(0.2);
        awaitRun(app.activeQueryDoc());
    }
    pause(1.2);
    Snapshots::capture("query", folder);

    // The dump goes to the restore page as a folder dropped on it would.
    session.open({.kind = WorkspaceTab::Kind::restore}, true);
    RestoreView *view = nullptr;
    awaitState([&view] {
        QWidget *window = drive::mainWindow();
        view = window ? drive::findVisible<RestoreView>(window) : nullptr;
        return view != nullptr;
    });
    if (view && record) {
        view->state().open(DumpLocation{record->path});
        awaitState([view] { return !view->state().isOpeningDump() && view->state().dump(); });
    }
    pause(3.0);
    Snapshots::capture("restore", folder);
    return 0;
}

} // namespace tovra::UITest
