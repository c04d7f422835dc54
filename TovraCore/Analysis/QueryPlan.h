#pragma once

#include <QStringList>

#include <optional>
#include <vector>

namespace tovra {

/// One step of a plan.
struct PlanNode
{
    enum class Kind { query, table, operation };

    int id = 0; ///< unique in its plan, counted in post-order from 1
    Kind kind = Kind::query;
    QString title;
    QString detail;
    // Down to `filtered`, and `condition`, for tables only.
    std::optional<QString> alias;
    std::optional<QString> accessType;
    std::optional<QString> key;
    std::optional<double> rowsExamined;
    std::optional<double> rowsProduced;
    std::optional<double> filtered; ///< percent
    std::optional<double> cost;     ///< MariaDB before 11 gives none
    std::optional<QString> condition;
    QStringList warnings;
    std::vector<PlanNode> children;

    /// This node and then its descendants, depth first.
    std::vector<const PlanNode *> flattened() const;
    bool operator==(const PlanNode &) const = default;
};

/// An index that would spare a full scan.
struct IndexAdvice
{
    QString table;
    QString schema;
    QStringList columns;
    QString reason;
    QString sql; ///< CREATE INDEX; unique in its plan
    /// The share of rows that one value of the first column matches, once measured.
    std::optional<double> matchShare;

    bool operator==(const IndexAdvice &) const = default;
};

struct QueryPlan
{
    PlanNode root;
    std::optional<double> totalCost;
    std::vector<IndexAdvice> advice;
    QString rawJSON;

    /// Those of every node, from the root down.
    QStringList warnings() const;
    bool operator==(const QueryPlan &) const = default;
};

} // namespace tovra
