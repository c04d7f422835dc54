#pragma once

#include "Tovra/Kit/Popover.h"
#include "Tovra/Sidebar/SidebarSheets.h"

namespace tovra {

/// Shows the current database, and leads to what is not bound to one object: switching, refreshing and creating.
class SidebarHeader : public QWidget
{
    Q_OBJECT

public:
    explicit SidebarHeader(const SidebarSheets &sheets);

private:
    class DatabaseButton;

    void refreshCatalog();
    void showSwitcher();

    const SidebarSheets m_sheets;
    DatabaseButton *m_database;
    QPointer<Popover> m_switcher;
};

} // namespace tovra
