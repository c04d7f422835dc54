#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Model/TableState.h"

namespace tovra {

TableState &ConnectionSession::tableState(const QString &schema, const QString &name)
{
    const WorkspaceTab tab = WorkspaceTab::table(schema, name);
    TableState *&state = m_tableStates[tab];
    if (!state) {
        state = new TableState(*this, schema, name);
        // A tab with edits is kept: the next table opened from the list must not take its place.
        connect(state, &ResultState::changed, this, [this, state, tab] {
            const bool isEdited = state->edits().hasChanges();
            if (isEdited != m_editedTables.contains(tab)) {
                isEdited ? void(m_editedTables.insert(tab)) : void(m_editedTables.remove(tab));
                emit editedTablesChanged();
            }
            if (m_previewTab == tab && isEdited) {
                m_previewTab.reset();
                emit tabsChanged();
            }
        });
    }
    return *state;
}

std::vector<ResultState *> ConnectionSession::pendingEdits(const std::optional<WorkspaceTab> &tab) const
{
    std::vector<ResultState *> found;
    const auto take = [&found](ResultState *state) {
        if (state && state->edits().hasChanges())
            found.push_back(state);
    };
    for (const auto &[key, state] : m_tableStates.asKeyValueRange()) {
        if (!tab || key == *tab)
            take(state);
    }
    for (const auto &[key, document] : m_queryDocs.asKeyValueRange()) {
        if (!tab || key == *tab) {
            for (qsizetype index = 0; index < document->runner().results().count(); ++index)
                take(&document->runner().results().at(index));
        }
    }
    return found;
}

TableState *ConnectionSession::selectedTableState()
{
    const bool isTable = m_selectedTab && m_selectedTab->kind == WorkspaceTab::Kind::table;
    return isTable ? &tableState(m_selectedTab->schema, m_selectedTab->name) : nullptr;
}

ResultState *ConnectionSession::selectedResult()
{
    if (const QueryDocument *document = selectedQueryDoc())
        return document->runner().results().selected();
    return selectedTableState();
}

void ConnectionSession::resetTableStates(const QString &schema, const std::optional<QString> &table)
{
    for (TableState *state : m_tableStates.values()) {
        if (state->schema() == schema && (!table || state->table() == table))
            state->reset();
    }
}

FKCrumb ConnectionSession::crumb(const WorkspaceTab &tab) const
{
    const TableState *state = m_tableStates.value(tab);
    return {tab, state ? state->query().filters : TableState::Filters()};
}

const FKTrail &ConnectionSession::fkTrail(const WorkspaceTab &tab) const
{
    static const FKTrail none;
    const auto found = m_fkTrails.find(tab);
    return found == m_fkTrails.end() ? none : *found;
}

void ConnectionSession::openFiltered(const QString &schema, const QString &table,
                                     const std::vector<TableQuery::Filter> &match, const WorkspaceTab &from)
{
    // Only the way up to the step that `from` shows leads on from it.
    const FKTrail &origin = fkTrail(from);
    std::vector<FKCrumb> trail = origin.crumbs;
    trail.resize(std::min(trail.size(), size_t(origin.index + 1)));
    while (!trail.empty() && trail.back().tab != from)
        trail.pop_back();
    if (!trail.empty())
        trail.pop_back();
    trail.push_back(crumb(from));
    trail.push_back({WorkspaceTab::table(schema, table), match});

    TableState &target = tableState(schema, table);
    target.askToDiscard([this, &target, trail, from] {
        target.setBackTab(from);
        target.applyFilters(trail.back().filters);
        setTrail(target.tab(), {trail, std::ssize(trail) - 1});
    });
    open(target.tab(), true);
}

void ConnectionSession::goToCrumb(const WorkspaceTab &in, qsizetype index)
{
    const FKTrail trail = fkTrail(in);
    if (index < 0 || index >= std::ssize(trail.crumbs))
        return;
    const FKCrumb step = trail.crumbs[size_t(index)];
    TableState *state = m_tableStates.value(step.tab);
    if (state)
        state->finishEditing();
    // Coming back to where one was editing must not cost the edits.
    if (!state || (state->edits().hasChanges() && state->query().filters == step.filters)) {
        setTrail(step.tab, {trail.crumbs, index});
    } else {
        state->askToDiscard([this, state, step, trail, index] {
            state->applyFilters(step.filters);
            setTrail(step.tab, {trail.crumbs, index});
        });
    }
    if (step.tab.kind == WorkspaceTab::Kind::query && !hasTab(step.tab))
        newQuery();
    else
        open(step.tab, true);
}

void ConnectionSession::clearTrail(const WorkspaceTab &tab)
{
    setTrail(tab, {});
}

void ConnectionSession::setTrail(const WorkspaceTab &tab, FKTrail trail)
{
    if (trail.crumbs.empty())
        m_fkTrails.remove(tab);
    else
        m_fkTrails.insert(tab, std::move(trail));
    emit trailChanged();
}

} // namespace tovra
