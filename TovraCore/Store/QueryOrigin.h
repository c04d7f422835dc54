#pragma once

#include "TovraCore/Base/Enum.h"

namespace tovra {

/// On whose behalf a statement runs.
enum class QueryOrigin { app, editor, grid, action };

constexpr auto enumCases(QueryOrigin)
{
    using enum QueryOrigin;
    return std::to_array<EnumCase<QueryOrigin>>({{app, "app", "Tovra"},
                                                 {editor, "editor", "Editor"},
                                                 {grid, "grid", "Grid edit"},
                                                 {action, "action", "Action"}});
}

/// While it lives, the statements of this thread are logged with that origin.
class OriginScope
{
public:
    explicit OriginScope(QueryOrigin origin) : m_outer(std::exchange(s_current, origin)) {}
    ~OriginScope() { s_current = m_outer; }
    Q_DISABLE_COPY_MOVE(OriginScope)

    static QueryOrigin current() { return s_current; }

private:
    static inline thread_local QueryOrigin s_current = QueryOrigin::app;
    QueryOrigin m_outer;
};

} // namespace tovra
