#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/DesignState.h"
#include "Tovra/Model/TableState.h"

namespace tovra {

using Kind = WorkspaceTab::Kind;

TableState *ConnectionSession::existingTableState(const QString &schema, const QString &name) const
{
    return m_tableStates.value(WorkspaceTab::table(schema, name));
}

DesignState &ConnectionSession::designState(const WorkspaceTab &tab)
{
    DesignState *&state = m_designStates[tab];
    if (!state) {
        state = tab.kind == Kind::design ? new DesignState(*this, tab.schema, tab.name)
                                         : new DesignState(*this, m_schema, std::nullopt);
    }
    return *state;
}

void ConnectionSession::refreshTables(const QString &database)
{
    if (database == m_schema)
        refreshCatalog();
    else if (!database.isEmpty())
        loadTables(database);
}

void ConnectionSession::renameTableTabs(const QString &schema, const QString &from, const QString &to)
{
    const auto renamed = [&](const WorkspaceTab &tab) {
        const bool follows =
            (tab.kind == Kind::table || tab.kind == Kind::design) && tab.schema == schema && tab.name == from;
        return follows ? WorkspaceTab{tab.kind, schema, to} : tab;
    };
    const auto rename = [&](std::optional<WorkspaceTab> &tab) {
        if (tab)
            tab = renamed(*tab);
    };
    for (WorkspaceTab &tab : m_tabs)
        tab = renamed(tab);
    rename(m_selectedTab);
    rename(m_previewTab);
    rename(m_lastDataTab);
    const QSet<WorkspaceTab> pins = std::exchange(m_pinnedTabs, {});
    for (const WorkspaceTab &tab : pins)
        m_pinnedTabs.insert(renamed(tab));
    if (DesignState *design = m_designStates.take(WorkspaceTab::design(schema, from)))
        m_designStates.insert(WorkspaceTab::design(schema, to), design);
    // A table tab that showed the structure shows it under the new name too.
    if (const TableState *old = existingTableState(schema, from))
        tableState(schema, to).setShowsStructure(old->showsStructure());
    savePinnedTabs();
    emit tabsChanged();
}

} // namespace tovra
