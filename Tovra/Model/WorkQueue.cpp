#include "Tovra/Model/WorkQueue.h"

#include <atomic>

namespace tovra {

struct WorkQueue::Entry
{
    Entry(std::stop_token stop, std::function<void(bool)> work)
        : work(std::move(work)), onStop(stop, [this] { runOnce(true); })
    {}

    /// The queue's thread and a stop race for it.
    void runOnce(bool skipped)
    {
        if (!taken.exchange(true))
            work(skipped);
    }

    std::function<void(bool)> work;
    std::atomic<bool> taken = false;
    std::stop_callback<std::function<void()>> onStop;
};

void WorkQueue::enqueue(std::stop_token stop, std::function<void(bool)> work)
{
    auto entry = std::make_shared<Entry>(std::move(stop), std::move(work));
    const std::lock_guard lock(m_state->mutex);
    m_state->entries.push_back(std::move(entry));
    if (!std::exchange(m_state->hasThread, true))
        startThread([state = m_state] { drain(*state); });
}

bool WorkQueue::waitUntilIdle(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->idle.wait_for(lock, timeout, [&] { return !m_state->hasThread; });
}

void WorkQueue::drain(State &state)
{
    for (;;) {
        std::unique_lock lock(state.mutex);
        if (state.entries.empty()) {
            state.hasThread = false;
            state.idle.notify_all();
            return;
        }
        const std::shared_ptr<Entry> entry = std::move(state.entries.front());
        state.entries.pop_front();
        lock.unlock();
        entry->runOnce(false);
    }
}

} // namespace tovra
