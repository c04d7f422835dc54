#pragma once

#include "Tovra/Model/ResultState.h"

namespace tovra {

/// The state of one table's tab. Its session keeps it, so page, filters and pending edits outlive the tab.
///
/// Whatever loads a page asks first when that would drop pending edits, and overtakes any load under way.
class TableState : public ResultState
{
    Q_OBJECT

public:
    using Filters = std::vector<TableQuery::Filter>;

    /// Loads nothing.
    TableState(ConnectionSession &session, const QString &schema, const QString &table);

    const QString &schema() const { return tab().schema; }
    const QString &table() const { return tab().name; }

    /// What the next load asks for.
    const TableQuery &query() const { return m_query; }
    /// What the rows on screen answer; nothing until a page has arrived.
    const std::optional<TableQuery> &shownQuery() const { return m_shownQuery; }
    bool isLoaded() const { return m_shownQuery.has_value(); }
    /// The rows that pass the shown filters, once they are counted.
    const std::optional<qint64> &total() const { return m_total; }

    void load();
    /// Loads the first page ever, or one that has gone out of date. Never asks: with pending edits it does nothing.
    void loadIfNeeded();
    void stop() { m_load.stop(); }

    /// By the same column again, the other way round.
    void sort(const QString &column);
    void turnPage(int offset);
    /// Takes effect with the next load.
    void setFilters(Filters filters);
    /// Loads the first page with these filters.
    void applyFilters(Filters filters);
    void addFilter(const TableQuery::Filter &filter);

    /// Whether the tab shows the table's design rather than its rows.
    bool showsStructure() const { return m_showsStructure; }
    void setShowsStructure(bool shows);

    /// The tab from which a foreign key led here.
    const std::optional<WorkspaceTab> &backTab() const { return m_backTab; }
    void setBackTab(const std::optional<WorkspaceTab> &tab);

    /// Adds filtering by the cell's value.
    std::vector<GridAction> cellActions(qsizetype row, qsizetype column) override;
    /// Also forgets the filters and the order.
    void reset() override;

signals:
    /// `loadIfNeeded` has work to do, which is left to whoever shows the table.
    void outdated();
    void modeChanged();

private:
    void request(TableQuery query);
    void showPage(const TableQuery &query, Outcome<TableRows> page);
    void count(int attemptsLeft);

    TableQuery m_query;
    std::optional<TableQuery> m_shownQuery;
    std::optional<qint64> m_total;
    std::optional<WorkspaceTab> m_backTab;
    bool m_showsStructure = false;
    bool m_isOutdated = false;
    Task m_load;
    Task m_count;
};

} // namespace tovra
