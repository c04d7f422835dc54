#include "TovraCore/Platform/ChildProcess.h"

#include "tests/support/Test.h"

#include <csignal>

using namespace tovra;
using namespace tovra::test;
using namespace std::chrono_literals;

TEST(ChildProcess, PassesLargeInputAndBothOutputsWithoutDeadlock)
{
    const QByteArray input(3'000'000, 'x');
    const ProcessResult result = runProcess({.program = "sh",
                                             .arguments = {"-c", "cat; echo $WORD >&2; exit 3"},
                                             .environment = {{"WORD", "é"}},
                                             .input = input});
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.output == input);
    EXPECT_EQ(result.errors, "é\n");

    EXPECT_EQ(runProcess({.program = "true", .input = input}).exitCode, 0) << "unread input must not raise SIGPIPE";
    EXPECT_THAT(errorOf([] { runProcess({.program = "/no/such"}); }), Has("Couldn't start /no/such: No such file"));
}

TEST(ChildProcess, OutlivesTheThreadThatStartedIt)
{
    std::optional<ChildProcess> child;
    std::jthread([&] { child.emplace(Command{.program = "sleep", .arguments = {"100"}}); }).join();
    EXPECT_EQ(child->readFor(200ms), std::nullopt);
    child->interrupt();
    EXPECT_EQ(child->readFor(30s), 128 + SIGINT);
}

TEST(ChildProcess, EndsWithAParentThatIsKilled)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString record = QDir::temp().filePath("orphan-id");
    EXPECT_EXIT(
        {
            ChildProcess child({.program = "sleep", .arguments = {"100"}});
            Files::writeAtomically(record, QByteArray::number(child.id()));
            raise(SIGKILL);
        },
        testing::KilledBySignal(SIGKILL), "");

    const QString program = "/proc/" + Files::read(record) + "/exe";
    EXPECT_TRUE(eventually([&] { return !QFile::exists(program); }));
}
