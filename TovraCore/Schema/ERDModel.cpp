#include "TovraCore/Schema/ERDModel.h"

namespace tovra {

ERDModel::ERDModel(std::vector<TableInfo> given) : tables(std::move(given))
{
    QSet<QString> names;
    for (const TableInfo &table : tables)
        names << table.name.toLower();
    for (const TableInfo &table : tables) {
        for (const ForeignKey &key : table.foreignKeys) {
            // A key into another database points at none of these, whatever its table is called.
            const bool elsewhere = !key.refSchema.isEmpty() && key.refSchema != table.schema;
            if (!elsewhere && names.contains(key.refTable.toLower()))
                edges.push_back({table.name, key.columns, key.refTable, key.refColumns, key.name});
        }
    }
}

ERDModel ERDModel::neighborhood(const QString &table) const
{
    QSet<QString> names{table.toLower()};
    for (const QString &name : related(table))
        names << name.toLower();
    std::vector<TableInfo> kept;
    std::ranges::copy_if(tables, std::back_inserter(kept),
                         [&](const TableInfo &candidate) { return names.contains(candidate.name.toLower()); });
    return ERDModel(std::move(kept));
}

QSet<QString> ERDModel::related(const QString &table) const
{
    const QString key = table.toLower();
    QSet<QString> names;
    for (const Edge &edge : edges) {
        if (edge.from.toLower() == key)
            names << edge.to;
        else if (edge.to.toLower() == key)
            names << edge.from;
    }
    return names;
}

} // namespace tovra
