#pragma once

#include "TovraCore/SQL/Cell.h"

#include <QStringList>

#include <functional>
#include <stop_token>
#include <vector>

namespace tovra {

class MySQLClient;

/// How one table's rows differ between two databases.
struct TableDataDiff
{
    /// A value for each key column.
    using Key = std::vector<Cell>;

    QString table;
    QStringList keyColumns;
    qint64 sourceRows = 0;
    qint64 targetRows = 0;
    // Each sorted, with numbers by value and ahead of texts.
    std::vector<Key> onlyInSource;
    std::vector<Key> changed;
    std::vector<Key> onlyInTarget;
    std::optional<QString> skipped; ///< why the table wasn't compared

    bool isIdentical() const { return !skipped && differenceCount() == 0; }
    qint64 differenceCount() const { return qint64(onlyInSource.size() + changed.size() + onlyInTarget.size()); }
    /// "7,abc", for showing.
    static QString keyText(const Key &key);
};

/// Compares tables row by row, and writes the statements that make the target match the source.
///
/// The calls block and only read. After a stop request they throw TovraError::interrupted.
namespace DataCompare {

/// The most rows compared on either side.
constexpr qint64 maxRows = 2'000'000;

/// A database and the connection to it. The two sides need a connection each.
struct Side
{
    MySQLClient &client;
    QString database;
};

/// Takes the rows read from the source so far, on the calling thread.
using Progress = std::function<void(qint64 rows)>;

/// Reads a key and a digest per row, from both sides at once. Columns that one side lacks, or that the source
/// generates, don't count.
TableDataDiff diff(const QString &table, const Side &source, const Side &target, std::stop_token stop = {},
                   const Progress &progress = {}, qint64 rowLimit = maxRows);

struct SyncOptions
{
    bool includeDeletes = false;
    qsizetype batch = 500; ///< the most keys per statement
};

/// How many statements of a sync script only prepare and restore the session.
constexpr qsizetype framingStatements = 2;

/// The statements for all these tables, with the source's present values, to be run in order on one connection to the
/// target. The first sets the time zone, SQL mode and foreign-key checks that they need, and the last restores them.
QStringList syncScript(const std::vector<TableDataDiff> &diffs, const Side &source, const Side &target,
                       const SyncOptions &options, std::stop_token stop = {}, const Progress &progress = {});

} // namespace DataCompare

} // namespace tovra
