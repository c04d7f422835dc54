#include "TovraCore/Platform/SingleInstance.h"

#include "tests/support/Test.h"

#include <future>

using namespace tovra;

namespace {

/// A later launch, on a thread of its own so that this one can answer it.
bool handOverWhileAnswering()
{
    std::future<bool> later = std::async(std::launch::async, &SingleInstance::handOver);
    EXPECT_TRUE(test::eventually([&] { return later.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    return later.get();
}

} // namespace

TEST(SingleInstance, ALaterLaunchHandsOverToTheOneThatRunsAndNoOther)
{
    EXPECT_FALSE(SingleInstance::handOver()) << "nothing runs yet";

    int raised = 0;
    {
        const SingleInstance running;
        ASSERT_TRUE(running.isListening());
        QObject::connect(&running, &SingleInstance::raiseRequested, [&] { ++raised; });
        EXPECT_TRUE(handOverWhileAnswering());
        EXPECT_EQ(raised, 1);

        const SingleInstance second;
        EXPECT_FALSE(second.isListening()) << "a second instance took over a live address";
        EXPECT_TRUE(handOverWhileAnswering()) << "the first one stopped answering";
        EXPECT_EQ(raised, 2);
    }
    EXPECT_FALSE(SingleInstance::handOver()) << "the address outlived its instance";
}

TEST(SingleInstance, TakesOverAnAddressThatADeadProcessLeft)
{
    QFile stale(QDir::tempPath() + '/' + SingleInstance::address());
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const SingleInstance running;
    EXPECT_TRUE(running.isListening());
    EXPECT_TRUE(handOverWhileAnswering());
}
