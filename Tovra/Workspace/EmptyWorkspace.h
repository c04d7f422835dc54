#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/ConnectionSession.h"

namespace tovra {

class Label;

/// What a connection shows while it has no tab: ways to start.
class EmptyWorkspace : public Surface
{
    Q_OBJECT

public:
    EmptyWorkspace();

    void showSession(const ConnectionSession &session);

private:
    Label *m_title;
};

} // namespace tovra
