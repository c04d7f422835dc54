#include "TovraCore/Backup/RestorePlan.h"
#include "TovraCore/Backup/RestorePlanner.h"
#include "bench/Benchmark.h"

namespace tovra::bench {
namespace {

// The plan of a dump of one database, of 1,000 and of 10,000 tables, merged into a database of as many that holds
// every other one of them: it is made again for each choice on the restore page.
const Benchmark restoreMerge("restore-plan-tables", [] {
    for (const int count : {1'000, 10'000}) {
        DumpInfo dump{.schemas = {"shop"}};
        TargetSchemaInfo existing{.name = "shop"};
        for (int i = 0; i < count; ++i) {
            const QString table = "table_" + QString::number(i);
            dump.tables["shop"] << table;
            existing.tableNames << (i % 2 ? table : "other_" + QString::number(i));
        }
        existing.tableNames.sort();
        existing.tables = count;
        const TargetSchemas schemas{.all = {existing}};
        const ConnectionProfile target{.name = "Target"};
        for (const bool foldsCase : {false, true}) {
            TargetSchemas held = schemas;
            held.foldsCase = foldsCase;
            const RestoreRequest request{
                .dump = &dump,
                .target = &target,
                .schemas = &held,
                .choices = {.mode = RestoreTargetMode::existing, .existingName = "shop"},
            };
            RestorePlan plan;
            const double time = medianMilliseconds(5, [&] { plan = RestorePlan::make(request); });
            if (plan.options.excludeTables.size() != count / 2)
                throw Error("The plan leaves out " + QString::number(plan.options.excludeTables.size()) + " tables.");
            report("restore-plan-" + QString::number(count) + "-tables" + (foldsCase ? "-folding-case" : ""), time,
                   "ms", 16);
        }
    }
});

} // namespace
} // namespace tovra::bench
