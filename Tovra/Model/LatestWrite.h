#pragma once

#include "Tovra/Model/WorkQueue.h"
#include "TovraCore/Store/JSONFile.h"

#include <deque>

namespace tovra {

/// Writes a list to its file on a queue's thread, so that the main thread never waits for a large file. A list given
/// while an earlier one still waits for its turn takes that one's place: the file gets the latest, and each caller
/// hears whether the list it gave, or one given after it, was written. Main thread only, but for the work it queues.
template <class Record>
class LatestWrite
{
public:
    explicit LatestWrite(JSONFile<Record> file) : m_file(std::move(file)) {}

    /// `written` hears the Outcome on the main thread, unless `owner` is gone by then.
    void write(WorkQueue &queue, const QObject *owner, std::vector<Record> records,
               std::function<void(const Outcome<> &)> written)
    {
        bool waits = false;
        {
            const std::scoped_lock lock(m_waiting->mutex);
            waits = m_waiting->records.has_value();
            m_waiting->records = std::move(records);
        }
        if (waits) {
            m_callers.back().push_back(std::move(written));
            return;
        }
        m_callers.push_back({std::move(written)});
        const auto work = [waiting = m_waiting, file = m_file] {
            std::vector<Record> latest;
            {
                const std::scoped_lock lock(waiting->mutex);
                latest = std::move(*waiting->records);
                waiting->records.reset();
            }
            file.save(latest);
        };
        queue
            .run(owner, work,
                 [this](const Outcome<> &outcome) {
                     // Turns answer in the order they were queued.
                     const std::vector<std::function<void(const Outcome<> &)>> callers = std::move(m_callers.front());
                     m_callers.pop_front();
                     for (const auto &caller : callers)
                         caller(outcome);
                 })
            .detach();
    }

private:
    struct Waiting
    {
        std::mutex mutex;
        std::optional<std::vector<Record>> records;
    };

    JSONFile<Record> m_file;
    std::shared_ptr<Waiting> m_waiting = std::make_shared<Waiting>();
    /// For each turn queued and not yet answered, those who wait for it.
    std::deque<std::vector<std::function<void(const Outcome<> &)>>> m_callers;
};

} // namespace tovra
