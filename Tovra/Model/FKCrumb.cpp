#include "Tovra/Model/FKCrumb.h"

#include "TovraCore/Base/Text.h"

namespace tovra {

QString FKCrumb::title() const
{
    if (tab.kind == WorkspaceTab::Kind::query)
        return "query";
    return tab.name.isEmpty() ? "previous tab" : tab.name;
}

QString FKCrumb::label() const
{
    QStringList parts;
    for (const TableQuery::Filter &filter : filters) {
        if (filter.op == TableQuery::FilterOp::equals)
            parts << filter.column + " = " + shortened(filter.value, 24);
    }
    return parts.isEmpty() ? title() : title() + " (" + parts.join(", ") + ')';
}

} // namespace tovra
