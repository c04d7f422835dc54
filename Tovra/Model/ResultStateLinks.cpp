#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/ResultState.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

/// What finds the rows at the other end of a foreign key.
struct ResultState::Link
{
    std::vector<TableQuery::Filter> filters;
    QStringList description;
};

std::set<qsizetype> ResultState::linkColumns() const
{
    std::set<qsizetype> links;
    for (qsizetype index = 0; index < columnCount(); ++index) {
        const QueryResult::Column &column = m_rows.result.columns[index];
        if (m_session.catalog().foreignKey(column.schema, column.table, column.orgName))
            links.insert(index);
    }
    return links;
}

std::optional<ResultState::Link> ResultState::link(qsizetype row, qsizetype column, const QStringList &from,
                                                   const QStringList &to) const
{
    const std::vector<QueryResult::Column> &columns = m_rows.result.columns;
    const auto origin = [](const QueryResult::Column &of) { return std::tie(of.schema, of.table, of.tableAlias); };
    Link link;
    for (qsizetype part = 0; part < from.size(); ++part) {
        const auto found = std::ranges::find_if(columns, [&](const QueryResult::Column &other) {
            return origin(other) == origin(columns[column])
                   && other.orgName.compare(from[part], Qt::CaseInsensitive) == 0;
        });
        const qsizetype index = found - columns.begin();
        if (found == columns.end() || !bytes(row, index))
            return std::nullopt;
        QueryResult::Column target = *found;
        target.name = to[part];
        link.filters.push_back(TableQuery::Filter::matching(target, bytes(row, index)));
        link.description << to[part] + " = " + shortened(*value(row, index), 30);
    }
    return link;
}

std::optional<GridAction> ResultState::parentAction(qsizetype row, qsizetype column)
{
    const QueryResult::Column &origin = m_rows.result.columns.at(column);
    const ForeignKey *key = m_session.catalog().foreignKey(origin.schema, origin.table, origin.orgName);
    const std::optional<Link> parent = key ? link(row, column, key->columns, key->refColumns) : std::nullopt;
    if (!parent)
        return std::nullopt;
    return GridAction{
        "Open " + key->refTable + " where " + parent->description.join(", "),
        std::bind(&ConnectionSession::openFiltered, &m_session, key->refSchema, key->refTable, parent->filters, m_tab)};
}

void ResultState::follow(qsizetype row, qsizetype column)
{
    finishEditing();
    if (const std::optional<GridAction> action = parentAction(row, column))
        action->run();
}

std::vector<GridAction> ResultState::cellActions(qsizetype row, qsizetype column)
{
    std::vector<GridAction> actions;
    if (std::optional<GridAction> action = parentAction(row, column))
        actions.push_back(std::move(*action));

    const QueryResult::Column &origin = m_rows.result.columns.at(column);
    for (const auto &[table, key] : m_session.catalog().referencing(origin.schema, origin.table)) {
        if (const std::optional<Link> children = link(row, column, key->refColumns, key->columns)) {
            actions.push_back({"Rows in " + table->name + " referencing this (" + key->columns.join(", ") + ')',
                               std::bind(&ConnectionSession::openFiltered, &m_session, table->schema, table->name,
                                         children->filters, m_tab)});
        }
    }
    return actions;
}

} // namespace tovra
