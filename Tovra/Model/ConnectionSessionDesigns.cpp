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
    followDraftName(state);
    // Later, since a page may be asking.
    QMetaObject::invokeMethod(this, &ConnectionSession::tabsChanged, Qt::QueuedConnection);
    return *state;
}

void ConnectionSession::followDraftName(DesignState *draft)
{
    // A new table's tab is titled with the name being typed, from now on.
    connect(draft, &DesignState::changed, this, [this, draft, shown = draft->design().name]() mutable {
        if (assign(shown, draft->design().name))
            emit tabsChanged();
    });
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
    if (!hasTab(to))
        keepAsDraft(to); // a table tab's structure may hold a design of it
    else if (hasTab(from) && !keepAsDraft(to))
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

bool ConnectionSession::keepAsDraft(const WorkspaceTab &tab)
{
    const QString what = tab.kind == Kind::design ? "table" : rawValue(tab.objectKind);
    const QString note =
        "Another tab created " + what + ' ' + tab.name + ". Your changes stay here, in a new " + what + '.';
    // The model moves first, so that whatever starts afresh on the change finds none under the old identity.
    if (DesignState *design = m_designStates.value(tab); design && design->hasUnsavedChanges()) {
        const WorkspaceTab draft = WorkspaceTab::newTable();
        if (hasTab(tab)) {
            retargetTab(tab, draft);
        } else {
            // Only a table tab's structure showed it, which starts afresh: the draft gets a tab of its own.
            m_designStates.insert(draft, m_designStates.take(tab));
            m_tabs.push_back(draft);
            emit tabsChanged();
        }
        followDraftName(design);
        design->keepAsNewTable(note);
        return true;
    }
    if (ObjectDocument *document = m_objectDocs.value(tab); document && document->isDirty()) {
        retargetTab(tab, WorkspaceTab::newObject(tab.objectKind));
        document->keepAsNewObject(note);
        return true;
    }
    return false;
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
