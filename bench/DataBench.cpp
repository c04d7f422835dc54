#include "TovraCore/Data/DataCompare.h"
#include "TovraCore/Data/DataTransfer.h"
#include "TovraCore/Export/Exporter.h"
#include "bench/Benchmark.h"
#include "bench/Orders.h"
#include "bench/ReferenceClient.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>

namespace tovra::bench {
namespace {

using test::TestDatabase;

constexpr qint64 rowCount = orderCount;
constexpr int runs = 3;

void expectRows(qint64 rows, qint64 expected = rowCount)
{
    if (rows != expected)
        throw Error(QString("Expected %1 rows, not %2.").arg(expected).arg(rows));
}

void transfer(TestDatabase &source, TestDatabase &target)
{
    expectRows(DataTransfer::run({source.profile(),
                                  source.name(),
                                  target.profile(),
                                  target.name(),
                                  {"orders"},
                                  TransferPlan::Existing::replace})
                   .totalRows());
}

struct ComparedTables
{
    ComparedTables() { target.run("UPDATE orders SET total = total + 1 WHERE id % 1000 = 0"); }

    void compare()
    {
        const TableDataDiff diff =
            DataCompare::diff("orders", {source.client(), source.name()}, {target.client(), target.name()});
        expectRows(diff.differenceCount(), rowCount / 1000);
    }

    TestDatabase source{orders()}, target{orders()};
};

const Benchmark transferTime("transfer", [] {
    for (const auto &[name, key] : {std::pair{"transfer", "id"}, {"transfer-composite", "shop, id"}}) {
        TestDatabase source(orders(key)), target;
        const auto dumpAndLoad = [&] {
            runReferenceScript(R"(mariadb-dump $server "$1" orders | mariadb $server "$2")",
                               {source.name(), target.name()});
        };
        report(name,
               timeRatio(
                   runs, [&] { transfer(source, target); }, dumpAndLoad),
               "x", 1.2);
    }
});

const Benchmark transferMemory("transfer-memory", [] {
    TestDatabase source(orders()), target;
    report("transfer-memory", peakMemoryGrowthMB([&] { transfer(source, target); }), "MB", 100);
});

const Benchmark compareTime("compare", [] {
    ComparedTables tables;
    const auto read = [&] { runReferenceClient({"--quick", "-e", "SELECT * FROM orders", tables.source.name()}); };
    report("compare",
           timeRatio(
               runs, [&] { tables.compare(); }, read),
           "x", 3);
});

const Benchmark compareMemory("compare-memory", [] {
    ComparedTables tables;
    report("compare-memory", peakMemoryGrowthMB([&] { tables.compare(); }), "MB", 300);
});

const Benchmark exportTime("export", [] {
    TestDatabase source(orders());
    const QTemporaryDir folder;
    const auto save = [&] {
        expectRows(Exporter{}
                       .save(ExportFormat::csv, source.client(), {source.name(), "orders"}, folder.filePath("ours"))
                       .rows);
    };
    const auto print = [&] {
        runReferenceScript(R"(mariadb $server --quick -B -e 'SELECT * FROM orders' "$1" >"$2")",
                           {source.name(), folder.filePath("theirs")});
    };
    report("export", timeRatio(runs, save, print), "x", 2);
});

} // namespace
} // namespace tovra::bench
