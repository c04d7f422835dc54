#pragma once

#include "Tovra/Kit/Label.h"

namespace tovra {

/// Says where a connection leads: "PRODUCTION · ONLINE", or "PROD" when compact, with a lock if it is read-only.
class EnvironmentPill : public Pill
{
    Q_OBJECT

public:
    explicit EnvironmentPill(const ConnectionProfile &profile = {}, bool compact = false);

    void setProfile(const ConnectionProfile &profile);

    /// For a row that paints the pill itself.
    static QString textOf(const ConnectionProfile &profile, bool compact);
    static Ink inkOf(const ConnectionProfile &profile);

private:
    bool m_compact;
};

} // namespace tovra
