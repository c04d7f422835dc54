#pragma once

#include <chrono>
#include <functional>

namespace tovra {

/// A place in the editor's background work on the main thread. The jobs that wait run in turns between events, in
/// the order they asked, one turn each per pass of the event loop and all of a pass within `passBudget`; a job whose
/// turn the pass has no time left for runs first in the next one, so each gets its turns. Nothing runs while none
/// waits. Use it on the main thread only.
class SliceTurn
{
public:
    /// The time that the turns of one pass share, which a key that comes meanwhile waits for at most. It holds one
    /// turn of each of an editor's jobs: were a pass to run out sooner, the reading ahead would fall behind the
    /// keys, which then do that work themselves.
    static constexpr std::chrono::milliseconds passBudget{30};

    /// Whether a job shares its pass with the others, or has a pass of its own, as a repaint does: a repaint beside
    /// the others' turns would hold a key for about as long as a whole pass already does.
    enum class Pass { shared, own };

    explicit SliceTurn(std::function<void()> job, Pass pass = Pass::shared);
    ~SliceTurn();
    SliceTurn(const SliceTurn &) = delete;
    SliceTurn &operator=(const SliceTurn &) = delete;

    /// Asks for a turn; one that already waits keeps its place.
    void start();
    void stop();
    bool isActive() const { return m_isWaiting; }

    /// Within a turn, a job's own budget cut to what its pass has left, at least a millisecond; elsewhere, as it is.
    static std::chrono::milliseconds budget(std::chrono::milliseconds own);

private:
    friend class SliceTurns;
    std::function<void()> m_job;
    Pass m_pass;
    bool m_isWaiting = false;
};

} // namespace tovra
