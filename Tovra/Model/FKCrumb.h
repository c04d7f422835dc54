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

} // namespace tovra
