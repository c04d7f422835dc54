#include "Tovra/Model/WorkQueue.h"
#include "tests/support/Test.h"

#include <latch>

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
