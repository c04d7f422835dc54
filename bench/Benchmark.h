#pragma once

#include <QStringList>

#include <chrono>
#include <functional>

namespace tovra::bench {

/// Registers a benchmark under the name that `tools/bench` takes. Define one at namespace scope.
struct Benchmark
{
    Benchmark(const char *name, std::function<void()> run);
};

/// Prints the line "NAME VALUE UNIT limit LIMIT". A value over its limit fails the run.
void report(const QString &name, double value, const QString &unit, double limit);

/// Wall-clock time of one call.
double milliseconds(const std::function<void()> &work);
double median(std::vector<double> values);
double medianMilliseconds(int runs, const std::function<void()> &work);

/// The median time of `ours` over the median time of `reference`, run alternately.
double timeRatio(int runs, const std::function<void()> &ours, const std::function<void()> &reference);

/// How far the process's resident memory rose above its level at the call, at its highest.
double peakMemoryGrowthMB(const std::function<void()> &work);

/// The longest that the main thread kept a 4 ms timer waiting while `busy` held, serving events meanwhile. Throws
/// when `busy` still holds after `patience`.
double longestStall(const std::function<bool()> &busy, std::chrono::seconds patience = std::chrono::seconds(300));

/// A figure of /proc/<pid>/status, such as "VmRSS".
double memoryMB(qint64 pid, const char *field);

/// Runs the named benchmarks that this program has (all of them without names) and returns the exit status.
/// "--list" prints their names instead.
int run(const QStringList &names);

} // namespace tovra::bench
