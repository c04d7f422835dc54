#include "Tovra/Model/LatestWrite.h"
#include "Tovra/Model/WorkQueue.h"
#include "tests/support/Test.h"

#include <future>
#include <latch>
#include <set>

using namespace tovra;
using namespace tovra::test;

TEST(Task, AnAnswerIsDroppedWhenOvertakenOrWhenItsOwnerIsGone)
{
    WorkQueue queue;
    QObject owner;
    auto departing = std::make_unique<QObject>();
    QStringList answers;
    const auto ask = [&](const QObject *asker, const QString &word) {
        return queue.run(
            asker, [word] { return word; }, [&](Outcome<QString> answer) { answers << *answer; });
    };

    Task load = ask(&owner, "overtaken");
    ask(departing.get(), "orphaned").detach();
    load = ask(&owner, "latest");
    departing.reset();

    ASSERT_TRUE(eventually([&] { return !load.isRunning(); }));
    EXPECT_EQ(answers, QStringList{"latest"});
}

namespace {

// Tells the thread it ends on, as a long text would cost that thread its freeing.
struct EndProbe
{
    std::shared_ptr<std::promise<std::thread::id>> ended = std::make_shared<std::promise<std::thread::id>>();
    EndProbe() = default;
    EndProbe(EndProbe &&) = default;
    EndProbe &operator=(EndProbe &&) = default;
    ~EndProbe()
    {
        if (ended)
            ended->set_value(std::this_thread::get_id());
    }
};

} // namespace

TEST(Task, AnAnswerFreedApartLeavesTheMainThreadForTheFreeingOneWhetherDroppedOrTaken)
{
    QObject owner;
    std::vector<std::future<std::thread::id>> ends;
    const auto answer = [&] {
        EndProbe probe;
        ends.push_back(probe.ended->get_future());
        return runInBackground(
            &owner, [probe = freedApart(std::move(probe))] { return probe; },
            [](const Outcome<std::shared_ptr<EndProbe>> &) {});
    };
    Task dropped = answer();
    dropped = answer();
    ASSERT_TRUE(eventually([&] { return !dropped.isRunning(); }));
    std::set<std::thread::id> threads;
    for (auto &end : ends) {
        ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        threads.insert(end.get());
    }
    // Letting go starts no thread: each is freed on the one that frees.
    EXPECT_EQ(threads.size(), 1);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST(WorkQueue, StoppedWorkLeavesTheQueueWithoutWaitingForItsTurn)
{
    WorkQueue queue;
    QObject owner;
    std::latch gate(1);
    std::atomic<bool> ran = false;
    bool stopped = false;
    Task blocker = queue.run(
        &owner, [&] { gate.wait(); }, [](auto) {});
    Task waiting = queue.run(
        &owner, [&] { ran = true; }, [&](Outcome<> outcome) { stopped = outcome.wasStopped(); });

    waiting.stop();
    EXPECT_TRUE(eventually([&] { return stopped; }));

    gate.count_down();
    ASSERT_TRUE(waitForBackgroundWork(std::chrono::seconds(60)));
    EXPECT_FALSE(ran);
}

TEST(LatestChange, TheLatestValueIsCarriedOutAndThoseItReplacedEndOffTheMainThread)
{
    WorkQueue queue;
    QObject owner;
    std::latch gate(1);
    Task blocker = queue.run(
        &owner, [&] { gate.wait(); }, [](auto) {});
    std::atomic<int> applied = 0;
    LatestChange<std::pair<int, EndProbe>> change(
        [&](const std::pair<int, EndProbe> &value) { applied = value.first; });
    std::vector<std::future<std::thread::id>> replacedEnds;
    std::vector<bool> answers;
    for (int value = 1; value <= 3; ++value) {
        std::pair<int, EndProbe> given{value, EndProbe()};
        if (value < 3)
            replacedEnds.push_back(given.second.ended->get_future());
        change.give(queue, &owner, std::move(given), [&](const Outcome<> &done) { answers.push_back(bool(done)); });
    }
    gate.count_down();
    ASSERT_TRUE(eventually([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, std::vector<bool>(3, true));
    EXPECT_EQ(applied, 3);
    for (auto &end : replacedEnds) {
        ASSERT_EQ(end.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_NE(end.get(), std::this_thread::get_id());
    }
}
