#include "Tovra/Kit/Popover.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

namespace {

/// For each result of the active query tab, its column names.
QString resultColumns(AppModel &app)
{
    QStringList columns;
    if (const QueryDocument *document = app.activeQueryDoc()) {
        const QueryResults &results = document->runner().results();
        for (qsizetype index = 0; index < results.count(); ++index)
            columns << list(results.at(index).result().columnNames());
    }
    return '[' + columns.join(", ") + ']';
}

int popoverCount()
{
    return int(std::ranges::count_if(drive::windowsInOrder(),
                                     [](const QWidget *window) { return qobject_cast<const Popover *>(window); }));
}

} // namespace

std::optional<int> shortcuts(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    QWidget &window = requireProductWindow();
    session.use("shop");
    awaitState([&session] { return session.schema() == "shop"; });
    for (const WorkspaceTab &tab : std::vector(session.tabs()))
        session.close(tab);
    session.newQuery("SELECT 1 AS a;\nSELECT 2 AS b;");
    awaitEditorFocus();
    pause(0.8);

    const auto runAndLog = [&](const char *keys) {
        key(&window, keys);
        pause(0.2);
        awaitRun(app.activeQueryDoc());
        pause(0.8);
        log(QString(keys) + " → results " + resultColumns(app));
    };
    runAndLog("⌘E");
    runAndLog("⇧⌘E");

    if (QueryDocument *document = app.activeQueryDoc())
        document->setText("select a,b from t where x=1");
    key(&window, "⌘I");
    pause(0.4);
    const QueryDocument *formatted = app.activeQueryDoc();
    log("⌘I → " + (formatted ? QString(formatted->text()).replace('\n', "⏎") : QString("-")));

    session.open(WorkspaceTab::table("shop", "orders"), true);
    session.open({.kind = WorkspaceTab::Kind::server}, true);
    pause(0.5);
    for (const char *keys : {"⌘1", "⌘]", "⌘[", "⌘9"}) {
        key(&window, keys);
        pause(0.4);
        log(QString(keys) + " → " + tabID(app.activeSession() ? app.activeSession()->selectedTab() : std::nullopt));
    }

    key(&window, "⌘K");
    awaitState([] { return drive::topSheet() != nullptr; });
    pause(0.8);
    log("⌘K on Server → sheet: " + flag(drive::topSheet()));
    Snapshots::capture("1-db-sheet", folder);
    if (Sheet *sheet = drive::topSheet())
        sheet->reject();
    pause(0.5);

    session.open(WorkspaceTab::table("shop", "orders"), false);
    pause(1.0);
    key(&window, "⌘K");
    awaitState([] { return drive::topSheet() || drive::topPopover(); });
    pause(0.8);
    log("⌘K on table → popover windows: " + QString::number(popoverCount()));
    Snapshots::capture("2-db-popover", folder);
    key(drive::focused()->window(), "Esc");
    pause(0.4);

    const bool before = Settings::shared().get(Preferences::showInspector);
    emit AppEvents::shared().toggleInspector();
    pause(0.3);
    log("Space → inspector " + flag(before) + " → " + flag(Settings::shared().get(Preferences::showInspector)));
    emit AppEvents::shared().toggleInspector();

    awaitState([] { return !drive::topSheet(); });
    key(&window, "⌘P");
    awaitState([] { return drive::topSheet() != nullptr; });
    pause(0.8);
    log("⌘P → sheet: " + flag(drive::topSheet()));
    return 0;
}

} // namespace tovra::UITest
