#include "TovraCore/Catalog/TableInfo.h"

namespace tovra {

bool ColumnInfo::isGenerated() const
{
    // Not MySQL's DEFAULT_GENERATED, which only marks a default that is an expression.
    return extra.contains(u" GENERATED", Qt::CaseInsensitive);
}

QStringList TableInfo::primaryKey() const
{
    QStringList names;
    for (const ColumnInfo &column : columns) {
        if (column.isPrimaryKey())
            names << column.name;
    }
    return names;
}

const ColumnInfo *TableInfo::column(QStringView name) const
{
    const auto found = std::ranges::find_if(columns, [name](const ColumnInfo &column) {
        return column.name.size() == name.size() && name.compare(column.name, Qt::CaseInsensitive) == 0;
    });
    return found == columns.end() ? nullptr : &*found;
}

} // namespace tovra
