#pragma once

#include "TovraCore/Backup/DumpInfo.h"

#include <QObject>

namespace tovra {

/// How parts of the application reach each other without holding references. Main thread only.
/// Anyone may emit these; each has one receiver, and none while that receiver is not on screen.
class AppEvents : public QObject
{
    Q_OBJECT

public:
    static AppEvents &shared();

signals:
    /// Shows the message as an error.
    void toast(const QString &message);
    /// Shows the message as plain news.
    void notice(const QString &message);
    void quickOpen();
    void switchDatabase();
    void openDatabasePopover();
    void switchConnection();
    void toggleInspector();
    /// Moves the keyboard focus into the tab that is shown.
    void focusShownTab();
    /// Opens a query tab with this text in the active connection.
    void openQuery(const QString &sql);
    /// Shows the guide at this page key; an empty one keeps the page that was shown last.
    void openGuide(const QString &page = {});
    void openSettings();
    void openAbout();
    /// Opens the restore screen of that connection on the dump.
    void openRestore(const DumpLocation &dump, const QUuid &connectionID);
};

} // namespace tovra
