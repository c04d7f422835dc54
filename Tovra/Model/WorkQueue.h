#pragma once

#include "Tovra/Model/Task.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace tovra {

/// Runs work off the main thread, one piece at a time and in the order given. What is queued still runs after
/// the queue is destroyed.
class WorkQueue
{
public:
    /// Like runInBackground. Work that is stopped before its turn never starts, and answers at once with
    /// TovraError::interrupted.
    template <class Work, class Done>
    Task run(const TaskContext &context, Work work, Done done)
    {
        enqueue(context.stopToken(), [context, work = std::move(work), done = std::move(done)](bool skipped) mutable {
            context.perform(
                [&] {
                    if (skipped)
                        throw TovraError::interrupted();
                    return context.call(work);
                },
                std::move(done));
        });
        return Task(context);
    }

    template <class Work, class Done>
    Task run(const QObject *owner, Work work, Done done)
    {
        return run(TaskContext(owner), std::move(work), std::move(done));
    }

    /// For the end of the process: waits until all that was queued has run, and returns whether it did in time.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;

private:
    struct Entry;
    struct State
    {
        std::mutex mutex;
        std::condition_variable idle;
        std::deque<std::shared_ptr<Entry>> entries;
        bool hasThread = false;
    };

    void enqueue(std::stop_token stop, std::function<void(bool skipped)> work);
    static void drain(State &state);

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace tovra
