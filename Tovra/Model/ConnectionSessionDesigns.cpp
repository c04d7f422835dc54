#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/DesignState.h"
#include "Tovra/Model/ObjectDocument.h"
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
    if (state)
        return *state;
    if (tab.kind == Kind::design)
        return *(state = new DesignState(*this, tab.schema, tab.name));
    state = new DesignState(*this, m_schema, std::nullopt);
    // A new table's tab is titled with the name being typed, from now on; later, since a page may be asking.
    connect(state, &DesignState::changed, this, [this, draft = state, shown = state->design().name]() mutable {
        if (assign(shown, draft->design().name))
            emit tabsChanged();
    });
    QMetaObject::invokeMethod(this, &ConnectionSession::tabsChanged, Qt::QueuedConnection);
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
    retargetTab(WorkspaceTab::table(schema, from), WorkspaceTab::table(schema, to));
    retargetTab(WorkspaceTab::design(schema, from), WorkspaceTab::design(schema, to));
    // A table tab that showed the structure shows it under the new name too.
    if (const TableState *old = existingTableState(schema, from))
        tableState(schema, to).setShowsStructure(old->showsStructure());
}

namespace {

template <class Model>
void moveModel(QHash<WorkspaceTab, Model *> &models, const WorkspaceTab &from, const WorkspaceTab &to)
{
    Model *moved = models.take(from);
    if (!moved)
        return;
    if (Model *replaced = models.take(to))
        replaced->deleteLater();
    models.insert(to, moved);
}

} // namespace

void ConnectionSession::retargetTab(const WorkspaceTab &from, const WorkspaceTab &to)
{
    if (from == to)
        return;
    if (hasTab(from) && hasTab(to))
        close(to);
    const auto follow = [&](std::optional<WorkspaceTab> &tab) {
        if (tab == from)
            tab = to;
    };
    std::ranges::replace(m_tabs, from, to);
    follow(m_selectedTab);
    follow(m_previewTab);
    follow(m_lastDataTab);
    if (m_pinnedTabs.remove(from))
        m_pinnedTabs.insert(to);
    moveModel(m_designStates, from, to);
    moveModel(m_objectDocs, from, to);
    if (m_fkTrails.contains(from))
        m_fkTrails.insert(to, m_fkTrails.take(from));
    emit tabRetargeted(from, to);
    savePinnedTabs();
    emit tabsChanged();
}

void ConnectionSession::retargetTabOf(const QObject *model, const WorkspaceTab &to)
{
    const auto keyOf = [model](const auto &models) {
        for (auto entry = models.cbegin(); entry != models.cend(); ++entry) {
            if (static_cast<const QObject *>(entry.value()) == model)
                return std::optional(entry.key());
        }
        return std::optional<WorkspaceTab>();
    };
    if (const auto design = keyOf(m_designStates))
        retargetTab(*design, to);
    else if (const auto document = keyOf(m_objectDocs))
        retargetTab(*document, to);
}

} // namespace tovra
