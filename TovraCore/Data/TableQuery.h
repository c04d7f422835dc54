#pragma once

#include "TovraCore/Base/Enum.h"
#include "TovraCore/Data/TableRows.h"

#include <QUuid>

namespace tovra {

class MySQLClient;

/// A request for one page of a table or view.
struct TableQuery
{
    enum class FilterOp { equals, notEquals, contains, startsWith, greater, less, isNull, isNotNull, raw };

    struct Filter
    {
        QString column;
        FilterOp op = FilterOp::equals;
        QString value; ///< as typed; for `raw`, the user's own SQL
        QUuid id = QUuid::createUuid();

        /// The filter that finds a loaded value, or with `exclude` all others, also where its text doesn't: NULL,
        /// binary values and FLOATs.
        static Filter matching(const QueryResult::Column &column, CellView value, bool exclude = false);
        /// Empty for a blank `raw` filter.
        QString condition(bool backslashEscapes = true) const;
        bool operator==(const Filter &) const = default;
    };

    QString schema;
    QString table;
    std::vector<Filter> filters; ///< all of them apply
    std::optional<QString> orderBy;
    bool ascending = true;
    qint64 pageSize = 300;
    qint64 page = 0;

    /// With its leading blank; empty without conditions. Without `backslashEscapes`, as a client tells it, LIKE has
    /// no escape character of its own and is given one.
    QString whereSQL(bool backslashEscapes = true) const;
    /// What follows the table's name: WHERE, ORDER BY and LIMIT.
    QString clauses(bool backslashEscapes = true) const;
    QString sql() const;
    QString countSQL(bool backslashEscapes = true) const;

    /// Reads the table's present columns and then the page, with every value exact; with `longest`, long values cut
    /// as `ExactSelect::star` cuts them. Blocks.
    TableRows load(MySQLClient &client, std::optional<qsizetype> longest = std::nullopt) const;
    /// The rows that pass the filters. Blocks.
    qint64 count(MySQLClient &client) const;

    bool operator==(const TableQuery &) const = default;
};

/// The raw value is also what the filter bar shows.
constexpr auto enumCases(TableQuery::FilterOp)
{
    using enum TableQuery::FilterOp;
    return std::to_array<EnumCase<TableQuery::FilterOp>>({
        {equals, "="},
        {notEquals, "≠"},
        {contains, "contains"},
        {startsWith, "starts with"},
        {greater, ">"},
        {less, "<"},
        {isNull, "is NULL"},
        {isNotNull, "is not NULL"},
        {raw, "SQL"},
    });
}

} // namespace tovra
