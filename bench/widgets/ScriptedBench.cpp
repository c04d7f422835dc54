#include "TovraCore/Base/Error.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "bench/Benchmark.h"
#include "tests/support/Paths.h"

#include <QDir>
#include <QRegularExpression>

#include <thread>

namespace tovra::bench {

namespace {

// Every scripted mode, judged as the tests judge it, in four lanes that each have a sandbox of their own; then the
// tab-switch scenario alone, whose median belongs beside the figure of the tab-switch benchmark.
const Benchmark scripted("scripted", [] {
    QStringList modes = QDir(test::sourcePath("tests/scripted")).entryList({"*.expected"}, QDir::Files, QDir::Name);
    for (QString &mode : modes)
        mode.chop(QString(".expected").size());
    constexpr int laneCount = 4;
    std::vector<QStringList> lanes(laneCount);
    for (qsizetype index = 0; index < modes.size(); ++index)
        lanes[size_t(index % laneCount)] << modes[index];

    std::vector<ProcessResult> results(laneCount);
    const double time = milliseconds([&] {
        std::vector<std::thread> threads;
        for (int lane = 0; lane < laneCount; ++lane) {
            threads.emplace_back([&, lane] {
                const Command command{test::sourcePath("tools/sandbox"),
                                      QStringList{"bash", "-c",
                                                  "for mode; do \"$0\" \"$mode\" \"$TOVRA_PROGRAM\" || exit 1; done",
                                                  test::sourcePath("tests/scripted/run")}
                                          + lanes[size_t(lane)],
                                      {{"TOVRA_PROGRAM", test::buildPath("bin/Tovra")}, {"TOVRA_SCRIPTED_LINES", "1"}},
                                      {},
                                      true};
                results[size_t(lane)] = runProcess(command, std::chrono::minutes(10));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
    });
    for (const ProcessResult &result : results) {
        if (result.exitCode != 0)
            throw Error("A scripted mode failed:\n" + QString::fromUtf8(result.output).right(3000));
    }
    report("scripted", time / 1000, "s", 360);

    // The tab switches once more, with no lanes beside them to compete for the machine.
    const ProcessResult alone =
        runProcess({test::sourcePath("tools/sandbox"),
                    {test::sourcePath("tests/scripted/run"), "tabswitch", test::buildPath("bin/Tovra")},
                    {{"TOVRA_SCRIPTED_LINES", "1"}},
                    {},
                    true},
                   std::chrono::minutes(3));
    const QRegularExpressionMatch median =
        QRegularExpression(R"(UITEST tab switch ms: .* \| median (\d+) max)").match(QString::fromUtf8(alone.output));
    if (!median.hasMatch())
        throw Error("The tab-switch scenario gave no median:\n" + QString::fromUtf8(alone.output).right(3000));
    report("scripted-tabswitch-median", median.captured(1).toDouble(), "ms", 16);
});

} // namespace

} // namespace tovra::bench
