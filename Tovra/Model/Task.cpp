#include "Tovra/Model/Task.h"

#include <QCoreApplication>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tovra {

namespace {

// These two are never destroyed, since a thread stuck on a dead server may outlast the program's end.

QObject &mainThreadObject()
{
    static auto *object = new QObject;
    return *object;
}

struct Threads
{
    static Threads &shared()
    {
        static auto *threads = new Threads;
        return *threads;
    }

    void add(int count)
    {
        const std::lock_guard lock(mutex);
        running += count;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

} // namespace

TaskContext::TaskContext(const QObject *owner) : m_state(std::make_shared<State>())
{
    m_state->owner = owner;
    mainThreadObject(); // comes into being here, on the main thread
}

void TaskContext::post(std::function<void()> publish) const
{
    QMetaObject::invokeMethod(
        &mainThreadObject(),
        [state = m_state, publish = std::move(publish)] {
            if (state->owner && !state->isOver)
                publish();
        },
        Qt::QueuedConnection);
}

Task &Task::operator=(Task other) noexcept
{
    std::swap(m_state, other.m_state);
    return *this;
}

Task::~Task()
{
    if (!isRunning())
        return;
    stop();
    m_state->isOver = true;
}

void Task::stop()
{
    if (isRunning())
        m_state->stop.request_stop();
}

void startThread(std::function<void()> body)
{
    Threads::shared().add(1);
    std::thread([body = std::move(body)]() mutable {
        std::exchange(body, {})();
        Threads::shared().add(-1);
    }).detach();
}

void deliverAnswers()
{
    QCoreApplication::sendPostedEvents(&mainThreadObject(), QEvent::MetaCall);
}

bool waitForBackgroundWork(std::chrono::milliseconds timeout)
{
    Threads &threads = Threads::shared();
    std::unique_lock lock(threads.mutex);
    return threads.changed.wait_for(lock, timeout, [&] { return threads.running == 0; });
}

} // namespace tovra
