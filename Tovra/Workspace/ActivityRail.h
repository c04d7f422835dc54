#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Kit/UIText.h"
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
    /// A button that opens the session's tab of this kind, and is lit while that tab is shown.
    RailButton *areaButton(const QString &symbol, const UIText &title, WorkspaceTab::Kind kind);
    void showSwitcher();

    AppModel &m_app;
    RailButton *m_connection;
    RailButton *m_query;
    RailButton *m_expand;
    std::vector<std::pair<RailButton *, WorkspaceTab::Kind>> m_areas;
    QMetaObject::Connection m_transferWatch;
    QPointer<QWidget> m_switcher;
};

} // namespace tovra
