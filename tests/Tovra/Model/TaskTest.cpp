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

TEST(Task, AnAnswerFreedApartLeavesTheMainThreadForTheFreeingOneWhetherDroppedOrTaken)
{
    // Tells the thread it ends on, as a long text would cost that thread its freeing.
    struct Probe
    {
        std::shared_ptr<std::promise<std::thread::id>> ended = std::make_shared<std::promise<std::thread::id>>();
        Probe() = default;
        Probe(Probe &&) = default;
        ~Probe()
        {
            if (ended)
                ended->set_value(std::this_thread::get_id());
        }
    };
    QObject owner;
    std::vector<std::future<std::thread::id>> ends;
    const auto answer = [&] {
        Probe probe;
        ends.push_back(probe.ended->get_future());
        return runInBackground(
            &owner, [probe = freedApart(std::move(probe))] { return probe; },
            [](const Outcome<std::shared_ptr<Probe>> &) {});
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
