#include "TovraCore/Store/Snippet.h"
#include "TovraCore/Store/Stores.h"
#include "bench/Benchmark.h"
#include "bench/widgets/HistoryFixture.h"
#include "tests/support/Paths.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/widgets/AppWindow.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

namespace tovra::bench {
namespace {

using namespace std::chrono_literals;
using namespace test;

constexpr auto bareWindow = "bench/bin/bare-window";
constexpr auto floorWindow = "bench/bin/floor-window";
constexpr auto application = "bin/Tovra";

/// The command that Tovra runs under here, such as a profiler (tools/start-order), given as
/// TOVRA_BENCH_LAUNCHER="PROGRAM ARGUMENT…"; none when that is unset. Figures measured under it mean nothing.
QStringList launcher()
{
    return QString::fromLocal8Bit(qgetenv("TOVRA_BENCH_LAUNCHER")).split(' ', Qt::SkipEmptyParts);
}

/// How long a step of a program may take, ten times longer under a launcher.
std::chrono::seconds patience()
{
    return launcher().isEmpty() ? 30s : 300s;
}

/// A program, from its launch until its first picture has gone to the screen, which Qt's own log tells.
class PaintedProgram
{
public:
    explicit PaintedProgram(const char *program, const QStringList &arguments = {})
    {
        QStringList command = QStringList{buildPath(program)} + arguments;
        if (QByteArray(program) == application)
            command = launcher() + command;
        const QString executable = command.takeFirst();
        startMilliseconds = milliseconds([&] {
            m_process.emplace(Command{executable, command, {{"QT_LOGGING_RULES", "qt.widgets.painting.info=true"}}});
            QByteArray log;
            for (const QDeadlineTimer limit(patience()); !log.contains("Flushing");) {
                if (m_process->readFor(1ms, {}, [&](QByteArrayView text) { log += text; }) || limit.hasExpired())
                    throw Error(QString(program) + " painted nothing: " + log);
            }
        });
    }

    /// Ends it as a signal from the desktop would, and waits until it has.
    void quit()
    {
        m_process->terminate();
        for (const QDeadlineTimer limit(patience()); !m_process->readFor(100ms);) {
            if (limit.hasExpired())
                throw Error("Tovra didn't quit.");
        }
    }

    /// After a wait for it to settle: 2 s, or 20 s under a launcher.
    double idleMemoryMB()
    {
        m_process->readFor(patience() / 15);
        return memoryMB(m_process->id(), "VmRSS");
    }

    double startMilliseconds;

private:
    std::optional<ChildProcess> m_process;
};

void remember(const ConnectionProfile &profile)
{
    Stores::connections().save({profile});
    Settings::shared().set(Preferences::activeConnection, profile.id);
}

double startRatio()
{
    std::vector<double> ours, bare;
    for (int run = 0; run < 9; ++run) {
        bare.push_back(PaintedProgram(bareWindow).startMilliseconds);
        ours.push_back(PaintedProgram(application).startMilliseconds);
    }
    return median(ours) / median(bare);
}

/// The longest time that the event loop was held up while the steps ran, one every 150 ms.
double longestPause(const std::vector<std::function<void()>> &steps)
{
    double longest = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.callOnTimeout([&] {
        longest = std::max(longest, double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });

    QEventLoop loop;
    auto delay = 0ms;
    for (const auto &step : steps)
        QTimer::singleShot(delay += 150ms, Qt::PreciseTimer, &loop, step);
    QTimer::singleShot(delay + 1s, &loop, &QEventLoop::quit);
    sinceTick.start();
    ticker.start(1ms);
    loop.exec();
    return longest;
}

/// A saved query of a dump's extended INSERT of about that many characters, on one line.
void saveLongQuery(qsizetype characters)
{
    Snippet::store().save({{.name = "Long insert", .sql = longInsert(characters, 1)}});
}

const Benchmark start("start", [] {
    PrivateServer server;
    remember(server.profile());
    report("start", startRatio(), "x-bare-window", 3);
    // Which start-up needn't read, since nothing shows it yet.
    saveLongQuery(10'000'000);
    report("start-saved-10mb", startRatio(), "x-bare-window", 3);
    Snippet::store().save({});
    server.freeze();
    report("start-silent-server", startRatio(), "x-bare-window", 3);
});

/// The floor window's arguments, for the same server, database and stored password as the profile's.
QStringList floorArguments(const ConnectionProfile &profile)
{
    return {profile.host, QString::number(profile.port), profile.user, profile.defaultSchema, uuidText(profile.id)};
}

const Benchmark memory("memory", [] {
    TestDatabase database;
    database.loadSample();
    remember(database.profile());
    // As after a long use: a full history, with some long statements, which nothing on screen shows yet.
    QueryHistory::save(fullHistory(database.profile().id,
                                   {longInsert(1'000'000, 1), longInsert(1'000'000, 2), longInsert(1'000'000, 3)}));
    // Measured on a usual start: a first start also moves what an older version left and offers the tour, a window of
    // its own.
    PaintedProgram(application).quit();
    PaintedProgram ours(application);
    const QString connections = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE()";
    if (!eventually([&] { return database.value(connections) == "2"; }))
        throw Error("Tovra didn't connect.");
    const double oursMB = ours.idleMemoryMB();
    const double floorMB = PaintedProgram(floorWindow, floorArguments(database.profile())).idleMemoryMB();
    report("memory", oursMB / PaintedProgram(bareWindow).idleMemoryMB(), "x-bare-window", 3);
    report("memory-floor", oursMB / floorMB, "x-floor-window", 1.15);
    // In good order, so that a launcher such as a profiler sees the end.
    ours.quit();

    // With a long saved query too, which nothing shows at start either.
    saveLongQuery(10'000'000);
    PaintedProgram saved(application);
    if (!eventually([&] { return database.value(connections) == "2"; }))
        throw Error("Tovra didn't connect.");
    report("memory-floor-saved-10mb", saved.idleMemoryMB() / floorMB, "x-floor-window", 1.15);
    saved.quit();
    Snippet::store().save({});
});

const Benchmark stall("stall", [] {
    PrivateServer server;
    const ConnectionProfile profile = server.profile();
    AppWindow app(profile);
    ConnectionSession &session = app.session();
    const auto disconnect = [&] { session.disconnectFromServer(); };
    const auto connect = [&] { session.connectToServer(); };

    Task query;
    const auto ask = [&] {
        query = session.run(
            &session, {}, [](MySQLClient &client) { client.query("SELECT 1"); }, [](auto) {});
    };
    server.freeze();
    report("stall-query",
           longestPause({ask, [&] { app.model().refreshSchema(); }, [&] { query.stop(); },
                         [&] { session.close(*session.selectedTab()); }, disconnect}),
           "ms", 50);
    report("stall-connect",
           longestPause({connect, disconnect, connect, [&] { app.model().save(profile); },
                         [&] { app.model().remove(profile); }}),
           "ms", 50);
    server.thaw();
});

} // namespace
} // namespace tovra::bench
