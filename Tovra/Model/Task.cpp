#include "Tovra/Model/Task.h"

#include "TovraCore/Platform/Memory.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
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

/// The one thread that frees what others let go of, which waits for more once it is done. Starting a thread for
/// each would map a stack for it, and a mapping waits for as long as another thread unmaps a long text: a key that
/// lets go of something would wait as long.
class Freeing
{
public:
    static Freeing &shared()
    {
        static auto *freeing = new Freeing;
        return *freeing;
    }

    void add(std::function<void()> job)
    {
        // Each job counts as background work until it has run.
        Threads::shared().add(1);
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
            if (!m_hasThread) {
                m_hasThread = true;
                std::thread([this] { run(); }).detach();
            }
        }
        m_added.notify_one();
    }

private:
    void run()
    {
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_added.wait(lock, [this] { return !m_jobs.empty(); });
            std::function<void()> job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            std::exchange(job, {})();
            Threads::shared().add(-1);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_added;
    std::deque<std::function<void()>> m_jobs;
    bool m_hasThread = false;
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

void freeInBackground(std::function<void()> free)
{
    Freeing::shared().add(std::move(free));
}

void freeGradually(QString &text)
{
    if (!text.isEmpty() && !text.data_ptr().needsDetach())
        Memory::dropPagesGradually(text.constData(), size_t(text.capacity()) * sizeof(QChar));
    text = QString();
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
