#pragma once

#include <thread>

namespace tovra {

/// While it lives, Ctrl-C, a hang-up or a shutdown requests a stop instead of ending the process.
/// Create it before any other thread, since those inherit the blocked signals.
class StopOnSignal
{
public:
    StopOnSignal();

    std::stop_token token() const { return m_source.get_token(); }

private:
    std::stop_source m_source;
    std::jthread m_waiter;
};

} // namespace tovra
