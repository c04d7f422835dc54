#pragma once

#include "TovraCore/Analysis/QueryPlan.h"
#include "TovraCore/Catalog/SchemaCatalog.h"

#include <QHash>

/// Reads the JSON plans of MySQL and MariaDB, and suggests indexes. `catalog` may be null.
namespace tovra::PlanAnalyzer {

/// The rows from which a full scan is worth a warning.
constexpr double scanThreshold = 1000;
/// An index whose first column matches more of the rows than this with one value is not advised.
constexpr double maxMatchShare = 0.2;
constexpr qint64 defaultSample = 20'000;

/// Explains the statement, without running it, in the client's current database and refines the advice.
/// Blocks and throws.
QueryPlan explain(MySQLClient &client, const QString &sql, const SchemaCatalog *catalog);

/// Throws when `json` is not a plan. Pure.
QueryPlan analyze(const QString &json, const QString &sql, const QString &defaultSchema, const SchemaCatalog *catalog);

std::vector<IndexAdvice> advise(const PlanNode &root, const QString &sql, const QString &defaultSchema,
                                const SchemaCatalog *catalog);

/// Samples each first column on the server and drops the advice that wouldn't help. Advice that can't be measured
/// stays as it is. Blocks, and throws only when it is stopped.
std::vector<IndexAdvice> refine(std::vector<IndexAdvice> advice, MySQLClient &client, qint64 sample = defaultSample);

/// "12,345" for a row estimate.
QString groupedRows(double rows);

struct TableName
{
    QString schema;
    QString table;

    bool operator==(const TableName &) const = default;
};

/// The statement's tables, under their aliases and their own names in lower case.
QHash<QString, TableName> aliasMap(const QString &sql, const QString &defaultSchema);

struct FilteredColumns
{
    QStringList equal;
    QStringList range;

    bool operator==(const FilteredColumns &) const = default;
};

/// The columns of one table that a plan's condition compares in a way that an index can serve.
FilteredColumns filteredColumns(const QString &condition, const QString &alias);

} // namespace tovra::PlanAnalyzer
