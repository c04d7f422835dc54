#include "bench/Benchmark.h"

#include "TovraCore/Base/Error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <malloc.h>
#include <map>
#include <unistd.h>

namespace tovra::bench {

namespace {

bool failed = false;

std::map<QString, std::function<void()>> &registry()
{
    static std::map<QString, std::function<void()>> benchmarks;
    return benchmarks;
}

void resetPeakMemory()
{
    malloc_trim(0);
    QFile references("/proc/self/clear_refs");
    if (!references.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || references.write("5") != 1)
        throw Error("Couldn't reset the peak memory figure: " + references.errorString());
}

} // namespace

Benchmark::Benchmark(const char *name, std::function<void()> run)
{
    registry()[name] = std::move(run);
}

void report(const QString &name, double value, const QString &unit, double limit)
{
    QTextStream(stdout) << name << ' ' << QString::number(value, 'f', 2) << ' ' << unit << " limit " << limit << '\n';
    failed = failed || value > limit;
}

double milliseconds(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double longestStall(const std::function<bool()> &busy, std::chrono::seconds patience)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ticker.start(4);
    while (busy()) {
        if (clock.elapsed() > std::chrono::milliseconds(patience).count())
            throw Error("The work didn't end within " + QString::number(patience.count()) + " s.");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The step that ended the work counts too, though no tick came after it.
    longest = std::max(longest, clock.elapsed() - last);
    return double(std::max<qint64>(0, longest - 4));
}

double median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values.at(values.size() / 2);
}

double medianMilliseconds(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i)
        times.push_back(milliseconds(work));
    return median(times);
}

double timeRatio(int runs, const std::function<void()> &ours, const std::function<void()> &reference)
{
    std::vector<double> ourTimes, referenceTimes;
    for (int i = 0; i < runs; ++i) {
        referenceTimes.push_back(milliseconds(reference));
        ourTimes.push_back(milliseconds(ours));
    }
    return median(ourTimes) / median(referenceTimes);
}

double memoryMB(qint64 pid, const char *field)
{
    QFile status(QString("/proc/%1/status").arg(pid));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.simplified().split(' ').value(1).toDouble() / 1024;
    }
    throw Error(status.fileName() + " has no " + field + ".");
}

double peakMemoryGrowthMB(const std::function<void()> &work)
{
    resetPeakMemory();
    const double before = memoryMB(getpid(), "VmRSS");
    work();
    return memoryMB(getpid(), "VmHWM") - before;
}

int run(const QStringList &names)
{
    for (const auto &[name, benchmark] : registry()) {
        try {
            if (names.contains("--list"))
                QTextStream(stdout) << name << '\n';
            else if (names.isEmpty() || names.contains(name))
                benchmark();
        } catch (const std::exception &error) {
            QTextStream(stderr) << name << ": " << errorText(error) << '\n';
            failed = true;
        }
    }
    return failed ? 1 : 0;
}

} // namespace tovra::bench
