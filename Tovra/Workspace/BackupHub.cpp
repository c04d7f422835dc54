#include "Tovra/Backups/ActivityView.h"
#include "Tovra/Backups/BackupsView.h"
#include "Tovra/Backups/RestoreView.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Workspace/Hub.h"

namespace tovra {

namespace {

QWidget *backupPage(AppModel &app, ConnectionSession &session, BackupSection section)
{
    switch (section) {
    case BackupSection::backups:
        return new BackupsView(app, session.profile().id);
    case BackupSection::restore:
        return new RestoreView(app, session);
    case BackupSection::history:
        return new ActivityView(app);
    default:
        return missingPage(rawValue(section));
    }
}

/// "2 running" with a pulse, while any operation of any connection is unfinished; nothing otherwise.
QWidget *runningCount(AppModel &app)
{
    auto *symbol = new SymbolView("waveform.path.ecg", Palette::accent);
    auto *count = new Label({}, TextStyle::caption, Palette::accent);
    QWidget *box = Row{symbol, count}.spacing(4).widget();
    box->setObjectName("runningOperations");
    auto refresh = [&app, box, count] {
        const auto running =
            std::ranges::count_if(app.operations(), [](const Operation *op) { return !op->isFinished(); });
        count->setText(QString::number(running) + " running");
        box->setVisible(running > 0);
    };
    QObject::connect(&app, &AppModel::operationsChanged, box, refresh);
    refresh();
    return box;
}

} // namespace

QWidget *makeBackupHub(AppModel &app, ConnectionSession &session)
{
    return makeHub<BackupSection>(
        session, &HubSections::backup,
        [&app, &session](BackupSection section) { return backupPage(app, session, section); }, runningCount(app));
}

} // namespace tovra
