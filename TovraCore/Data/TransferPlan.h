#pragma once

#include "TovraCore/Store/ConnectionProfile.h"

namespace tovra {

/// Which tables to copy from one database to another.
struct TransferPlan
{
    /// What happens to a table that the target already has.
    enum class Existing { skip, replace, append };

    ConnectionProfile source;
    QString sourceDB;
    ConnectionProfile target;
    QString targetDB;
    QStringList tables;
    Existing existing = Existing::skip;
    bool copyData = true;
    bool createDatabase = true;
    qint64 batchRows = 1000;

    /// Whether the profiles alone show that both ends are one database. A run also asks the servers.
    bool isSameTarget() const;
};

constexpr auto enumCases(TransferPlan::Existing)
{
    using enum TransferPlan::Existing;
    return std::to_array<EnumCase<TransferPlan::Existing>>({
        {skip, "skip", "Skip tables that already exist"},
        {replace, "replace", "Drop and recreate them"},
        {append, "append", "Add rows to them"},
    });
}

struct TransferProgress
{
    QString table;
    qsizetype index = 0; ///< among the plan's tables
    qsizetype count = 0;
    qint64 rows = 0;
    qint64 estimatedRows = 0; ///< never below `rows`
    QString phase;            ///< "Creating orders", "Copying orders"

    bool operator==(const TransferProgress &) const = default;
};

struct TransferResult
{
    struct Table
    {
        QString name;
        qint64 rows = 0;
        std::optional<QString> note; ///< nothing when all rows were copied

        bool operator==(const Table &) const = default;
    };

    std::vector<Table> tables; ///< without those that a stop kept from starting
    bool cancelled = false;

    qint64 totalRows() const;
};

} // namespace tovra
