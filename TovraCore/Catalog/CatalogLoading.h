#pragma once

#include <QStringList>

namespace tovra::CatalogLoading {

/// The statements that read a database's tables, columns and foreign keys.
struct Queries
{
    QString tables;
    QString columns;
    QString keys;
};

Queries queries(const QString &schema);

} // namespace tovra::CatalogLoading
