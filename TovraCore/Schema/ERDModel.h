#pragma once

#include "TovraCore/Catalog/TableInfo.h"

#include <QSet>

namespace tovra {

/// The tables of a diagram and the foreign keys between them. Names are matched ignoring case.
struct ERDModel
{
    struct Edge
    {
        QString from; ///< the table that has the key
        QStringList fromColumns;
        QString to;
        QStringList toColumns;
        QString name;

        bool operator==(const Edge &) const = default;
    };

    std::vector<TableInfo> tables;
    std::vector<Edge> edges;

    explicit ERDModel(std::vector<TableInfo> tables = {});

    /// The table and those one edge away, with all edges among them.
    ERDModel neighborhood(const QString &table) const;
    /// The names at the other end of the table's edges, as the edges spell them.
    QSet<QString> related(const QString &table) const;
};

} // namespace tovra
