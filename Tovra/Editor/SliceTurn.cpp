#include "Tovra/Editor/SliceTurn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <deque>

namespace tovra {

/// The turns that wait, run from one timer of no interval.
class SliceTurns : public QObject
{
public:
    explicit SliceTurns(QObject *parent) : QObject(parent)
    {
        m_nextPass.setSingleShot(true);
        m_nextPass.setInterval(0);
        connect(&m_nextPass, &QTimer::timeout, this, &SliceTurns::runPass);
    }

    ~SliceTurns() override
    {
        for (SliceTurn *turn : m_waiting)
            turn->m_isWaiting = false;
    }

    /// The one of this program, until the application ends; none outside it.
    static SliceTurns *instance()
    {
        static QPointer<SliceTurns> turns;
        if (!turns && QCoreApplication::instance())
            turns = new SliceTurns(QCoreApplication::instance());
        return turns;
    }

    static inline QElapsedTimer *pass = nullptr;

    void add(SliceTurn &turn)
    {
        turn.m_isWaiting = true;
        m_waiting.push_back(&turn);
        if (!pass)
            m_nextPass.start();
    }

    void remove(SliceTurn &turn)
    {
        turn.m_isWaiting = false;
        std::erase(m_waiting, &turn);
    }

private:
    void runPass()
    {
        QElapsedTimer clock;
        clock.start();
        pass = &clock;
        // Those that ask again during the pass wait for the next one.
        for (auto turns = m_waiting.size(), ran = decltype(turns)(0); turns > 0 && !m_waiting.empty(); --turns, ++ran) {
            if (clock.elapsed() >= SliceTurn::passBudget.count())
                break;
            SliceTurn *turn = m_waiting.front();
            // A job with a pass of its own runs first in the next one, and ends it.
            const bool isAlone = turn->m_pass == SliceTurn::Pass::own;
            if (isAlone && ran > 0)
                break;
            m_waiting.pop_front();
            turn->m_isWaiting = false;
            // The job may end its owner, and the turn with it.
            turn->m_job();
            if (isAlone)
                break;
        }
        pass = nullptr;
        if (!m_waiting.empty())
            m_nextPass.start();
    }

    QTimer m_nextPass;
    std::deque<SliceTurn *> m_waiting;
};

SliceTurn::SliceTurn(std::function<void()> job, Pass pass) : m_job(std::move(job)), m_pass(pass) {}

SliceTurn::~SliceTurn()
{
    stop();
}

void SliceTurn::start()
{
    if (SliceTurns *turns = SliceTurns::instance(); turns && !m_isWaiting)
        turns->add(*this);
}

void SliceTurn::stop()
{
    if (SliceTurns *turns = SliceTurns::instance(); turns && m_isWaiting)
        turns->remove(*this);
}

std::chrono::milliseconds SliceTurn::budget(std::chrono::milliseconds own)
{
    if (!SliceTurns::pass)
        return own;
    const std::chrono::milliseconds left = passBudget - std::chrono::milliseconds(SliceTurns::pass->elapsed());
    return std::min(own, std::max(left, std::chrono::milliseconds(1)));
}

} // namespace tovra
