#pragma once

#include "Tovra/Model/Outcome.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace tovra {

/// What running work knows of its task. Work may take one as its last argument, and use it on any thread.
class TaskContext
{
public:
    explicit TaskContext(const QObject *owner);

    std::stop_token stopToken() const { return m_state->stop.get_token(); }
    void requestStop() const { m_state->stop.request_stop(); }
    /// Whether the answer was delivered or dropped. Main thread only.
    bool isOver() const { return m_state->isOver || !m_state->owner; }

    /// Runs `publish` on the main thread, in order and before the task's answer, unless that answer is dropped.
    void post(std::function<void()> publish) const;

    /// Runs `work` here and posts its Outcome to `done`.
    template <class Work, class Done>
    void perform(Work &&work, Done done) const
    {
        auto outcome =
            std::make_shared<Outcome<std::invoke_result_t<Work>>>(Outcome<std::invoke_result_t<Work>>::of(work));
        post([state = m_state, outcome = std::move(outcome), done = std::move(done)]() mutable {
            state->isOver = true;
            done(std::move(*outcome));
        });
    }

    /// Calls `work` with the arguments, and with this context too if it takes one.
    template <class Work, class... Arguments>
    auto call(Work &work, Arguments &...arguments) const
    {
        if constexpr (std::is_invocable_v<Work &, Arguments &..., const TaskContext &>)
            return work(arguments..., *this);
        else
            return work(arguments...);
    }

private:
    friend class Task;

    struct State
    {
        std::stop_source stop;
        QPointer<const QObject> owner; ///< this and isOver belong to the main thread
        bool isOver = false;
    };

    std::shared_ptr<State> m_state;
};

/// The main thread's hold on work that runs elsewhere.
///
/// The work's Outcome comes back on the main thread, and is dropped when the owner is gone. Destroying or
/// reassigning the Task also drops it, and stops the work; so keep it in a member, or `detach` it.
/// The work may outlive its owner, so it captures values only. The continuation may capture `this`.
class [[nodiscard]] Task
{
public:
    Task() = default;
    explicit Task(const TaskContext &context) : m_state(context.m_state) {}
    Task(Task &&) = default;
    Task &operator=(Task other) noexcept;
    ~Task();

    /// Until the answer is delivered.
    bool isRunning() const { return m_state && !m_state->isOver; }
    /// Asks the work to end. Its answer still arrives.
    void stop();
    /// Lets the work run to its end, and answer if its owner still lives.
    void detach() { m_state.reset(); }

private:
    std::shared_ptr<TaskContext::State> m_state;
};

/// Starts a thread that `waitForBackgroundWork` knows of.
void startThread(std::function<void()> body);

/// Runs the freeing on the thread that frees what others let go of, one job after another, which
/// `waitForBackgroundWork` knows of.
void freeInBackground(std::function<void()> free);

/// Frees what the value holds, before it ends. Where it was the last hold on a long text, that text's pages go back a
/// megabyte at a time first: unmapping them at once holds up every mapping that another thread asks for meanwhile, a
/// key's among them. Types that hold long texts have overloads of their own, beside them; others free as they end.
template <class T>
void freeGradually(T &)
{}

void freeGradually(QString &text);

template <class T>
void freeGradually(std::vector<T> &values)
{
    for (T &value : values)
        freeGradually(value);
    values.clear();
}

/// Holds the value so that whoever lets go of it last frees it on that thread: a long text that the main thread
/// drops would take longer than a frame to free.
template <class T>
std::shared_ptr<T> freedApart(T value)
{
    return std::shared_ptr<T>(new T(std::move(value)), [](T *held) {
        freeInBackground([held] {
            freeGradually(*held);
            delete held;
        });
    });
}

/// Empties the value, letting go of what it held on that thread: were it the last to hold a long text, freeing it
/// would take longer than a frame.
template <class T>
void letGoApart(T &value)
{
    freeInBackground([old = std::make_shared<T>(std::exchange(value, T()))] { freeGradually(*old); });
}

/// For the end of the process: whether every such thread ended in time.
bool waitForBackgroundWork(std::chrono::milliseconds timeout);

/// For the end of the process, once the event loop is over: hands on the answers that work has posted since, as the
/// event loop would have. Main thread only.
void deliverAnswers();

/// Runs `work` on a thread of its own, then `done(Outcome)` on the main thread.
template <class Work, class Done>
Task runInBackground(const QObject *owner, Work work, Done done)
{
    const TaskContext context(owner);
    startThread([context, work = std::move(work), done = std::move(done)]() mutable {
        context.perform([&] { return context.call(work); }, std::move(done));
    });
    return Task(context);
}

} // namespace tovra
