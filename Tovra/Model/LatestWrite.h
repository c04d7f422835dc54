#pragma once

#include "Tovra/Model/Task.h"
#include "Tovra/Model/WorkQueue.h"
#include "TovraCore/Store/JSONFile.h"

#include <deque>

namespace tovra {

/// Carries out a change on a queue's thread, so that the main thread never waits for it. A value given while an
/// earlier one still waits for its turn takes that one's place: the latest is carried out, and each caller hears
/// whether the value it gave, or one given after it, was. Main thread only, but for the work it queues.
template <class Value>
class LatestChange
{
public:
    /// `apply` runs on the queue's thread, and throws when it fails.
    explicit LatestChange(std::function<void(const Value &)> apply) : m_apply(std::move(apply)) {}
    Q_DISABLE_COPY_MOVE(LatestChange)

    /// `done` hears the Outcome on the main thread, unless `owner` is gone by then.
    void give(WorkQueue &queue, const QObject *owner, Value value, std::function<void(const Outcome<> &)> done)
    {
        std::optional<Value> replaced;
        {
            const std::scoped_lock lock(m_waiting->mutex);
            replaced = std::exchange(m_waiting->value, std::move(value));
        }
        if (replaced) {
            // It may have been the last hold on a long text.
            letGoApart(*replaced);
            m_callers.back().push_back(std::move(done));
            return;
        }
        m_callers.push_back({std::move(done)});
        const auto work = [waiting = m_waiting, apply = m_apply] {
            std::optional<Value> latest;
            {
                const std::scoped_lock lock(waiting->mutex);
                latest.swap(waiting->value);
            }
            apply(*latest);
        };
        queue
            .run(owner, work,
                 [this](const Outcome<> &outcome) {
                     // Turns answer in the order they were queued.
                     const std::vector<std::function<void(const Outcome<> &)>> callers = std::move(m_callers.front());
                     m_callers.pop_front();
                     for (const auto &caller : callers) {
                         if (caller)
                             caller(outcome);
                     }
                 })
            .detach();
    }

private:
    struct Waiting
    {
        std::mutex mutex;
        std::optional<Value> value;
    };

    std::function<void(const Value &)> m_apply;
    std::shared_ptr<Waiting> m_waiting = std::make_shared<Waiting>();
    /// For each turn queued and not yet answered, those who wait for it.
    std::deque<std::vector<std::function<void(const Outcome<> &)>>> m_callers;
};

/// Writes a list to its file on a queue's thread, the latest list given, as LatestChange does.
template <class Record>
class LatestWrite
{
public:
    explicit LatestWrite(JSONFile<Record> file)
        : m_change([file = std::move(file)](const std::vector<Record> &records) { file.save(records); })
    {}

    /// `written` hears the Outcome on the main thread, unless `owner` is gone by then.
    void write(WorkQueue &queue, const QObject *owner, std::vector<Record> records,
               std::function<void(const Outcome<> &)> written)
    {
        m_change.give(queue, owner, std::move(records), std::move(written));
    }

private:
    LatestChange<std::vector<Record>> m_change;
};

} // namespace tovra
