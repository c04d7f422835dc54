#include "TovraCore/Base/Error.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "bench/Benchmark.h"
#include "tests/support/Paths.h"

#include <QDir>
#include <QRegularExpression>

#include <thread>

namespace tovra::bench {

namespace {

// Every scripted mode, judged as the tests judge it, in four lanes that each have a sandbox of their own. The
// tab-switch scenario's median is reported too, beside the figure of the tab-switch benchmark.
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
    QByteArray output;
    for (const ProcessResult &result : results) {
        output += result.output;
        if (result.exitCode != 0)
            throw Error("A scripted mode failed:\n" + QString::fromUtf8(result.output).right(3000));
    }
    const QRegularExpressionMatch median =
        QRegularExpression(R"(UITEST tab switch ms: .* \| median (\d+) max)").match(QString::fromUtf8(output));
    report("scripted", time / 1000, "s", 360);
    if (median.hasMatch())
        report("scripted-tabswitch-median", median.captured(1).toDouble(), "ms", 16);
});

} // namespace

} // namespace tovra::bench
