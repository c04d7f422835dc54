#include "Tovra/Model/QueryRunner.h"
#include "TovraCore/Store/QueryLog.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/GridDriver.h"

using namespace tovra;

namespace {

void await(const std::function<bool()> &condition)
{
    if (!test::eventually(condition))
        throw Error("The server didn't answer.");
}

const bench::Benchmark tabSwitch("tab-switch", [] {
    test::TestDatabase database;
    database.loadSample();
    test::AppWindow app(database.profile(), {1440, 900});
    ConnectionSession &session = app.session();
    for (const QString table : {"orders", "customers", "products"}) {
        test::openTable(app, table);
        QueryDocument &document = session.newQuery(("SELECT *\nFROM " + table + "\nWHERE id > 0;\n\n").repeated(5));
        document.runner().request(document.text());
        await([&] { return !document.runner().running(); });
    }
    const auto drain = [&] {
        const Task last = session.run(
            &session, {}, [](MySQLClient &) {}, [](auto) {});
        await([&] { return !last.isRunning(); });
    };
    drain();
    QueryLog::shared().clear();

    const auto next = [&] {
        app.model().selectTabByOffset(1);
        test::settle();
    };
    // The slowest tab counts, each by its median.
    std::vector<std::vector<double>> times(session.tabs().size());
    for (int round = 0; round < 15; ++round) {
        for (std::vector<double> &tabTimes : times)
            tabTimes.push_back(bench::milliseconds(next));
    }
    drain();
    bench::report("tab-switch", std::ranges::max(times | std::views::transform(bench::median)), "ms", 16);
    bench::report("tab-switch-statements", double(QueryLog::shared().entries().size()), "statements", 0);
});

} // namespace
