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

void ConnectionSession::openFiltered(const QString &schema, const QString &table,
                                     const std::vector<TableQuery::Filter> &match, const WorkspaceTab &from)
{
    std::vector<FKCrumb> trail = m_fkTrail;
    trail.resize(std::min(trail.size(), size_t(m_fkTrailIndex + 1)));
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
        setTrail(trail, std::ssize(trail) - 1);
    });
    open(target.tab(), true);
}

void ConnectionSession::goToCrumb(qsizetype index)
{
    if (index < 0 || index >= std::ssize(m_fkTrail))
        return;
    const FKCrumb step = m_fkTrail[index];
    TableState *state = m_tableStates.value(step.tab);
    if (state)
        state->finishEditing();
    // Coming back to where one was editing must not cost the edits.
    if (!state || (state->edits().hasChanges() && state->query().filters == step.filters)) {
        setTrail(m_fkTrail, index);
    } else {
        state->askToDiscard([this, state, step, trail = m_fkTrail, index] {
            state->applyFilters(step.filters);
            setTrail(trail, index);
        });
    }
    if (step.tab.kind == WorkspaceTab::Kind::query && !hasTab(step.tab))
        newQuery();
    else
        open(step.tab, true);
}

void ConnectionSession::clearTrail()
{
    setTrail({}, 0);
}

void ConnectionSession::setTrail(std::vector<FKCrumb> trail, qsizetype index)
{
    m_fkTrail = std::move(trail);
    m_fkTrailIndex = index;
    emit trailChanged();
}

} // namespace tovra
