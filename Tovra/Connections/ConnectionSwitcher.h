#pragma once

#include "Tovra/Kit/Menu.h"
#include "Tovra/Kit/Popover.h"
#include "Tovra/Kit/RowList.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

class SearchList;

/// Finds another connection to work in, and disconnects or reconnects those that are open.
class ConnectionSwitcher : public Popover
{
    Q_OBJECT

public:
    ConnectionSwitcher(QWidget *anchor, AppModel &app);

private:
    QWidget *footer();
    ListRow rowOf(const ConnectionProfile &profile) const;
    void refresh();
    void fillContextMenu(Menu &menu, const QUuid &id);

    AppModel &m_app;
    SearchList *m_search;
    std::vector<QUuid> m_ids; ///< by row; null for a heading
};

} // namespace tovra
