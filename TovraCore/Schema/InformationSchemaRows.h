#pragma once

#include "TovraCore/Schema/TableDesign.h"
#include "TovraCore/Server/QueryResult.h"

namespace tovra {

/// What information_schema says about some tables of one database. Columns are found by name, and one that this
/// server doesn't have counts as NULL.
struct InformationSchemaRows
{
    QueryResult tables;
    QueryResult columns;    ///< in table order
    QueryResult indexes;    ///< STATISTICS, each index in key order
    QueryResult keyColumns; ///< KEY_COLUMN_USAGE, each key in order
    QueryResult keyRules;   ///< REFERENTIAL_CONSTRAINTS
    QueryResult checks;

    /// About one table or view, or else all tables. Blocks.
    static InformationSchemaRows load(MySQLClient &client, const QString &schema, const std::optional<QString> &table);
    /// The reads that `load` runs, each filling its part of `rows`, for a ReaderPool to run with others.
    static std::vector<std::function<void(MySQLClient &)>> reads(InformationSchemaRows &rows, const QString &schema,
                                                                 const std::optional<QString> &table,
                                                                 const ServerFlavor &flavor);

    /// Pure. A foreign key without a row in `keyRules` gets empty actions.
    QMap<QString, TableDesign> build(const QString &schema, const ServerFlavor &flavor) const;
};

} // namespace tovra
