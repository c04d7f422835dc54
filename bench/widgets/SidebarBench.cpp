#include "Tovra/Sidebar/Sidebar.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/Driver.h"

using namespace tovra;

namespace {

std::vector<TableInfo> manyTables()
{
    const QStringList topics{"orders", "order_items", "customers", "invoices", "shipments"};
    std::vector<TableInfo> tables;
    for (int i = 0; i < 50'000; ++i)
        tables.push_back({{}, "tenant_" + QString::number(i / 5) + '_' + topics[i % 5], false, i * 37});
    return tables;
}

const bench::Benchmark sidebar("sidebar", [] {
    AppModel app;
    ConnectionSession session({.defaultSchema = "tenants"});
    // Creating that many tables on a server would take minutes, and the sidebar only ever sees the catalog.
    auto &catalog = const_cast<SchemaCatalog &>(session.catalog());
    catalog.currentSchema = session.schema();
    catalog.setTables(session.schema(), manyTables());
    Sidebar sidebar(app, session);
    test::showWindow(sidebar, {280, 900});
    test::find(&sidebar, "objectFilter")->setFocus();
    if (test::find<RowList>(&sidebar)->count() != 50'001)
        throw Error("The sidebar doesn't list the tables.");

    // The first keys keep every table, and the last ones none. The slowest key counts.
    QPixmap frame(sidebar.size());
    double slowest = 0;
    for (const QChar key : QString("TENANT_12x")) {
        std::vector<double> times;
        for (int run = 0; run < 7; ++run) {
            if (run > 0)
                test::press("Backspace");
            times.push_back(bench::milliseconds([&] {
                test::type(key);
                sidebar.render(&frame);
            }));
        }
        slowest = std::max(slowest, bench::median(times));
    }
    bench::report("sidebar-filter", slowest, "ms", 50);
});

} // namespace
