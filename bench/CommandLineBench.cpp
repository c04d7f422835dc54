#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Store/Stores.h"
#include "bench/Benchmark.h"
#include "tests/support/Paths.h"

#include <QTemporaryDir>

namespace tovra::bench {

namespace {

const Benchmark cliStart("cli-start", [] {
    const QTemporaryDir home;
    const std::vector<BackupJob> jobs(20, {.name = "Nightly"});
    Files::writeAtomically(home.filePath("jobs.json"), JSON::pretty(JSON::encode(jobs)));

    const Command listing{test::buildPath("bin/tovra-cli"), {"jobs"}, {{"TOVRA_HOME", home.path()}}};
    const double time = medianMilliseconds(21, [&] {
        if (runProcess(listing).output.count('\n') != std::ssize(jobs))
            throw Error("tovra-cli didn't list the jobs.");
    });
    report("cli-start", time, "ms", 50);
});

} // namespace

} // namespace tovra::bench
