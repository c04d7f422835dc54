#pragma once

#include "Tovra/Model/AppModel.h"

#include <QWidget>

namespace tovra {

class ActivityRail;
class SessionView;
class StatusBar;
class TopBar;

/// The workspace. There is one, and it follows the active connection.
class WorkspaceShell : public QWidget
{
    Q_OBJECT

public:
    explicit WorkspaceShell(AppModel &app);

private:
    void answerEvents();
    void refresh();
    void showRowKeyNote(ConnectionSession &session);
    void switchDatabase(ConnectionSession &session);

    AppModel &m_app;
    QMetaObject::Connection m_schemaChanges;
    QMetaObject::Connection m_resultChanges;
    TopBar *m_topBar;
    ActivityRail *m_rail;
    SessionView *m_view;
    StatusBar *m_statusBar;
};

} // namespace tovra
