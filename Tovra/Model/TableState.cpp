#include "Tovra/Model/TableState.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/Base/NativeText.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

// A count starts over each time it gives way, so on a connection that is never idle it would never end.
constexpr int countAttempts = 8;

} // namespace

TableState::TableState(ConnectionSession &session, const QString &schema, const QString &table)
    : ResultState(session, WorkspaceTab::table(schema, table), &session), m_query{schema, table}
{
    connect(this, &ResultState::committed, this, &TableState::load);
    connect(&session, &ConnectionSession::tableRowsChanged, this, [this](const QString &database, const QString &name) {
        if (WorkspaceTab::table(database, name) == tab()) {
            m_isOutdated = true;
            emit outdated();
        }
    });
}

void TableState::load()
{
    request(m_query);
}

void TableState::loadIfNeeded()
{
    if (isLoaded() ? !m_isOutdated : isLoading())
        return;
    finishEditing();
    if (!edits().hasChanges())
        load();
}

void TableState::request(TableQuery query)
{
    askToDiscard([this, query = std::move(query)] {
        m_query = query;
        m_isOutdated = false;
        m_count = {};
        m_load = {};
        m_load = session().run(
            this, {}, [query](MySQLClient &client) { return query.load(client); },
            [this, query](Outcome<TableRows> page) { showPage(query, std::move(page)); });
        setLoading(true);
        emit changed();
    });
}

void TableState::showPage(const TableQuery &query, Outcome<TableRows> page)
{
    if (!page) {
        // The filters stay to be corrected; the page and the order go back to those on screen.
        Filters filters = std::move(m_query.filters);
        m_query = m_shownQuery.value_or(TableQuery{schema(), table()});
        m_query.filters = std::move(filters);
        setError(page.wasStopped() ? nativeText("Stopped. The rows shown are from the last load — narrow the filter "
                                                "or press ⌘R to reload.")
                                   : page.error());
        return setLoading(false);
    }

    const qsizetype loaded = page->result.rowCount();
    const bool isLastPage = loaded < query.pageSize && (loaded > 0 || query.page == 0);
    if (isLastPage)
        m_total = query.page * query.pageSize + loaded;
    else if (m_shownQuery && m_shownQuery->whereSQL() != query.whereSQL())
        m_total.reset();
    m_shownQuery = query;
    if (!isLastPage)
        count(countAttempts);
    setRows(std::move(*page));
}

void TableState::count(int attemptsLeft)
{
    m_count = session().run(
        this, {.givesWay = true}, [query = *m_shownQuery](MySQLClient &client) { return query.count(client); },
        [this, attemptsLeft](Outcome<qint64> total) {
            if (total) {
                m_total = *total;
                emit changed();
            } else if (total.wasStopped() && attemptsLeft > 1
                       && session().state() == ConnectionSession::State::connected) {
                count(attemptsLeft - 1);
            }
        });
}

void TableState::sort(const QString &column)
{
    TableQuery query = m_query;
    query.ascending = query.orderBy != column || !query.ascending;
    query.orderBy = column;
    query.page = 0;
    request(query);
}

void TableState::turnPage(int offset)
{
    TableQuery query = m_query;
    query.page = std::max<qint64>(0, query.page + offset);
    request(query);
}

void TableState::setFilters(Filters filters)
{
    if (assign(m_query.filters, std::move(filters)))
        emit changed();
}

void TableState::applyFilters(Filters filters)
{
    TableQuery query = m_query;
    query.filters = std::move(filters);
    query.page = 0;
    request(query);
}

void TableState::addFilter(const TableQuery::Filter &filter)
{
    Filters filters = m_query.filters;
    filters.push_back(filter);
    applyFilters(std::move(filters));
}

void TableState::setShowsStructure(bool shows)
{
    if (assign(m_showsStructure, shows))
        emit modeChanged();
}

void TableState::setBackTab(const std::optional<WorkspaceTab> &tab)
{
    if (assign(m_backTab, tab))
        emit changed();
}

std::vector<GridAction> TableState::cellActions(qsizetype row, qsizetype column)
{
    std::vector<GridAction> actions = ResultState::cellActions(row, column);
    const QueryResult::Column &origin = rows().result.columns.at(column);
    const std::optional<QString> text = value(row, column);
    const auto filterBy = [&](bool exclude) {
        return std::bind(&TableState::addFilter, this,
                         TableQuery::Filter::matching(origin, bytes(row, column), exclude));
    };
    const QString shown = shortened(text.value_or(QString()), 40);
    actions.push_back(
        {"Filter: " + origin.name + (text ? " = " + shown : " IS NULL"), filterBy(false), !actions.empty()});
    actions.push_back({"Exclude: " + origin.name + (text ? " ≠ " + shown : " IS NOT NULL"), filterBy(true)});
    return actions;
}

void TableState::reset()
{
    m_load = {};
    m_count = {};
    m_query = {schema(), table()};
    m_shownQuery.reset();
    m_total.reset();
    m_backTab.reset();
    ResultState::reset();
    emit outdated();
}

} // namespace tovra
