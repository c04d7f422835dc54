#include "TovraCore/Analysis/QueryPlan.h"

namespace tovra {

std::vector<const PlanNode *> PlanNode::flattened() const
{
    std::vector<const PlanNode *> nodes{this};
    for (const PlanNode &child : children)
        std::ranges::copy(child.flattened(), std::back_inserter(nodes));
    return nodes;
}

QStringList QueryPlan::warnings() const
{
    QStringList warnings;
    for (const PlanNode *node : root.flattened())
        warnings << node->warnings;
    return warnings;
}

} // namespace tovra
