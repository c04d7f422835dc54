#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/ConnectionSession.h"

#include <QPointer>

namespace tovra {

class Label;

/// What a connection shows while it has no tab: ways to start.
class EmptyWorkspace : public Surface
{
    Q_OBJECT

public:
    EmptyWorkspace();

    void showSession(ConnectionSession &session);

private:
    Label *m_title;
    QPointer<ConnectionSession> m_session;
};

} // namespace tovra
