#pragma once

#include "Tovra/Model/WorkspaceTab.h"
#include "TovraCore/Data/TableQuery.h"

namespace tovra {

/// One step on the way along foreign keys: a tab, and for a table the filters it had.
struct FKCrumb
{
    WorkspaceTab tab;
    std::vector<TableQuery::Filter> filters;

    /// The name of the table or object, "query", or "previous tab".
    QString title() const;
    /// "customers (id = 8)"
    QString label() const;

    bool operator==(const FKCrumb &) const = default;
};

/// The way that led to one tab along foreign keys, and the step on it that the tab shows.
struct FKTrail
{
    std::vector<FKCrumb> crumbs;
    qsizetype index = 0;

    bool operator==(const FKTrail &) const = default;
};

} // namespace tovra
