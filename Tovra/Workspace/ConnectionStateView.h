#pragma once

#include "Tovra/Kit/Feedback.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

/// Stands in for the tabs while the active connection is connecting, has failed or is disconnected.
class ConnectionStateView : public StateView
{
    Q_OBJECT

public:
    explicit ConnectionStateView(AppModel &app);

    void showSession(ConnectionSession &session);

private:
    QPointer<ConnectionSession> m_session;
    Button *m_cancel;
    Button *m_edit;
    Button *m_connect;
};

} // namespace tovra
