#pragma once

#include "Tovra/Kit/Menu.h"
#include "Tovra/Sidebar/SidebarSheets.h"

namespace tovra {

/// The context menus of the sidebar's rows. Their items keep a copy of what they act on.
void fillTableMenu(Menu &menu, const SidebarSheets &sheets, const TableInfo &table);
void fillObjectMenu(Menu &menu, const SidebarSheets &sheets, const DBObject &object);

/// What the header's New button offers.
void fillCreateMenu(Menu &menu, const SidebarSheets &sheets);

} // namespace tovra
