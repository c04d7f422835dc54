#include "Tovra/Editor/SliceTurn.h"

#include "tests/support/widgets/Driver.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tovra::test {

namespace {

using std::chrono::milliseconds;

/// A background job that works for as long as its turn's budget allows, by its own clock, until it has had its
/// turns. It notes the budget that each turn gave it.
struct Job
{
    explicit Job(milliseconds own, int turns) : own(own), turnsLeft(turns) {}

    void run()
    {
        const milliseconds budget = SliceTurn::budget(own);
        given.push_back(budget);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < budget.count()) {
        }
        if (--turnsLeft > 0)
            turn.start();
    }

    milliseconds own;
    int turnsLeft;
    std::vector<milliseconds> given;
    SliceTurn turn{[this] { run(); }};
};

bool allDone(const std::vector<std::unique_ptr<Job>> &jobs)
{
    return std::ranges::all_of(jobs, [](const auto &job) { return job->turnsLeft == 0 && !job->turn.isActive(); });
}

} // namespace

// Jobs that each spend their whole budget, of a pass or more: were each to take its own, as it would on a timer of its
// own, a key would wait for all of them. A turn in a pass that another has spent would get the least budget there is.
TEST(SliceTurn, JobsPendingTogetherShareOnePassBudget)
{
    std::vector<std::unique_ptr<Job>> jobs;
    for (const milliseconds own : {SliceTurn::passBudget + milliseconds(3), SliceTurn::passBudget + milliseconds(1),
                                   SliceTurn::passBudget, SliceTurn::passBudget + milliseconds(3)})
        jobs.push_back(std::make_unique<Job>(own, 3));
    for (const auto &job : jobs)
        job->turn.start();
    ASSERT_TRUE(drive::waitFor([&] { return allDone(jobs); }, std::chrono::seconds(30)));
    for (const auto &job : jobs) {
        ASSERT_EQ(job->given.size(), 3u);
        for (const milliseconds budget : job->given) {
            EXPECT_LE(budget, SliceTurn::passBudget);
            // Some slack for a busy machine that holds the pass up before the first turn.
            EXPECT_GE(budget, SliceTurn::passBudget - milliseconds(2));
        }
    }
}

// One job that always has more to do, such as a long load, must not keep the others from their turns, and one that
// asks for a turn while it waits keeps its place.
TEST(SliceTurn, EachWaitingJobGetsItsTurnsBesideOneThatNeverEnds)
{
    Job endless(milliseconds(8), std::numeric_limits<int>::max());
    endless.turn.start();
    std::vector<std::unique_ptr<Job>> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.push_back(std::make_unique<Job>(milliseconds(1), 20));
        jobs.back()->turn.start();
        jobs.back()->turn.start();
    }
    ASSERT_TRUE(drive::waitFor([&] { return allDone(jobs); }, std::chrono::seconds(30)));
    for (const auto &job : jobs)
        EXPECT_EQ(job->given.size(), 20u);
    // Nor did they keep it from its own.
    EXPECT_GE(endless.given.size(), 19u);
    endless.turn.stop();
    const size_t stopped = endless.given.size();
    settle();
    EXPECT_EQ(endless.given.size(), stopped);
}

// A job with a pass of its own, such as a repaint, shares it with none of the others: a key that comes meanwhile
// would wait for all of them. The others still get each of their turns.
TEST(SliceTurn, AJobWithAPassOfItsOwnRunsBetweenTheOthersPasses)
{
    // A timer of no interval fires once in each round of the event loop.
    int round = 0;
    QTimer rounds;
    rounds.setInterval(0);
    QObject::connect(&rounds, &QTimer::timeout, [&] { ++round; });
    rounds.start();
    std::vector<std::pair<char, int>> ran;
    const auto job = [&](char name, int turns) {
        return [&ran, &round, name, turns](SliceTurn &self) {
            ran.emplace_back(name, round);
            if (std::ranges::count(ran, name, &std::pair<char, int>::first) < turns)
                self.start();
        };
    };
    SliceTurn *first = nullptr, *second = nullptr, *alone = nullptr;
    SliceTurn a{[&, run = job('a', 12)] { run(*first); }}, b{[&, run = job('b', 12)] { run(*second); }};
    SliceTurn own{[&, run = job('o', 4)] { run(*alone); }, SliceTurn::Pass::own};
    first = &a, second = &b, alone = &own;
    a.start();
    own.start();
    b.start();
    ASSERT_TRUE(
        drive::waitFor([&] { return !a.isActive() && !b.isActive() && !own.isActive(); }, std::chrono::seconds(30)));
    for (const char name : {'a', 'b'})
        EXPECT_EQ(std::ranges::count(ran, name, &std::pair<char, int>::first), 12) << name;
    ASSERT_EQ(std::ranges::count(ran, 'o', &std::pair<char, int>::first), 4);
    for (const auto &[name, when] : ran | std::views::filter([](const auto &each) { return each.first == 'o'; }))
        EXPECT_EQ(std::ranges::count(ran, when, &std::pair<char, int>::second), 1) << "round " << when;
}

// Outside a turn, as within a key, a job reads for its own budget.
TEST(SliceTurn, OutsideATurnTheBudgetIsTheJobsOwn)
{
    EXPECT_EQ(SliceTurn::budget(milliseconds(16)), milliseconds(16));
}

// A job may end itself, or another that waits, within its turn.
TEST(SliceTurn, AJobThatEndsWaitingJobsLeavesTheOthersTheirTurns)
{
    auto ended = std::make_unique<Job>(milliseconds(1), 1);
    Job last(milliseconds(1), 1);
    std::unique_ptr<SliceTurn> self;
    bool hasRun = false;
    self = std::make_unique<SliceTurn>([&] {
        hasRun = true;
        ended.reset();
        self.reset();
    });
    self->start();
    ended->turn.start();
    last.turn.start();
    ASSERT_TRUE(drive::waitFor([&] { return last.turnsLeft == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(hasRun);
    EXPECT_FALSE(ended);
}

} // namespace tovra::test
