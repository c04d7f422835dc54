#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

class RailButton;

/// The column at the workspace's left edge: the active connection and the areas of work, as symbols or with titles.
class ActivityRail : public Surface
{
    Q_OBJECT

public:
    static constexpr int narrowWidth = 48;

    explicit ActivityRail(AppModel &app);

    /// Reads the model again.
    void refresh();

private:
    void showQueryArea();
    void showSwitcher();

    AppModel &m_app;
    RailButton *m_connection;
    RailButton *m_query;
    RailButton *m_expand;
    QPointer<QWidget> m_switcher;
};

} // namespace tovra
