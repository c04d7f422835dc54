#include "Tovra/Kit/SearchList.h"
#include "Tovra/Sidebar/DatabaseSwitcher.h"
#include "Tovra/Sidebar/Sidebar.h"
#include "bench/Benchmark.h"
#include "tests/support/TestDatabase.h"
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

/// Types the keys into the focused filter, each `runs` times (taking it back between), until the sidebar has painted
/// what it found: the median of the slowest key.
double slowestKey(Sidebar &sidebar, const QString &keys, int runs)
{
    QPixmap frame(sidebar.size());
    double slowest = 0;
    for (const QChar key : keys) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run) {
            if (run > 0)
                test::press("Backspace");
            times.push_back(bench::milliseconds([&] {
                test::type(key);
                sidebar.render(&frame);
            }));
        }
        slowest = std::max(slowest, bench::median(times));
    }
    return slowest;
}

/// The median of nine presses of Down in the list, each until the sidebar has painted it.
double medianDownKey(Sidebar &sidebar, RowList &list)
{
    QPixmap frame(sidebar.size());
    list.setFocus();
    std::vector<double> keys;
    for (int key = 0; key < 9; ++key)
        keys.push_back(bench::milliseconds([&] {
            test::press("Down");
            sidebar.render(&frame);
        }));
    return bench::median(keys);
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
    bench::report("sidebar-filter", slowestKey(sidebar, "TENANT_12x", 7), "ms", 50);
});

// The sidebar at 10,000 tables with 500 databases: the longest that the window waits while it lists the tables, when
// they are read again, for a key moving down the list, and for the database switcher to open and for a key typed there.
const bench::Benchmark sidebarDatabases("sidebar-databases", [] {
    AppModel app;
    ConnectionSession session({.defaultSchema = "tenants"});
    auto &catalog = const_cast<SchemaCatalog &>(session.catalog());
    catalog.currentSchema = session.schema();
    for (int n = 0; n < 500; ++n)
        catalog.schemas << "tenant_database_" + QString::number(n);
    std::vector<TableInfo> tables = manyTables();
    tables.resize(10'000);
    catalog.setTables(session.schema(), tables);

    std::unique_ptr<Sidebar> sidebar;
    QPixmap frame(280, 900);
    bench::report("sidebar-10000-show", bench::milliseconds([&] {
                      sidebar = std::make_unique<Sidebar>(app, session);
                      test::showWindow(*sidebar, {280, 900});
                      sidebar->render(&frame);
                  }),
                  "ms", 100);
    auto *list = test::find<RowList>(sidebar.get());
    if (list->count() != 10'001)
        throw Error("The sidebar doesn't list the tables.");
    bench::report("sidebar-10000-reload", bench::milliseconds([&] {
                      catalog.setTables(session.schema(), tables);
                      emit session.catalogChanged();
                      test::settle();
                      sidebar->render(&frame);
                  }),
                  "ms", 100);
    bench::report("sidebar-10000-key", medianDownKey(*sidebar, *list), "ms", 16);

    QDialog host;
    std::unique_ptr<DatabaseSwitcher> switcher;
    bench::report("database-switcher-500-show", bench::milliseconds([&] {
                      switcher = std::make_unique<DatabaseSwitcher>(host, session);
                      test::showWindow(*switcher, {320, 600});
                  }),
                  "ms", 100);
    auto *search = test::find<SearchList>(switcher.get());
    search->setFocus();
    double slowest = 0;
    for (const QChar key : QString("tenant_database_49"))
        slowest = std::max(slowest, bench::milliseconds([&] {
                               test::type(key);
                               switcher->render(&frame);
                           }));
    if (search->list().count() != 11)
        throw Error("The switcher doesn't find the databases: " + QString::number(search->list().count()));
    bench::report("database-switcher-500-key", slowest, "ms", 16);
});

// A database of 1,000 and 10,000 views and as many procedures: the longest that the window waits
// while the sidebar lists them, for a key in its filter, for a key moving down the list and when they are read again.
const bench::Benchmark sidebarObjects("sidebar-objects", [] {
    for (const int count : {1'000, 10'000}) {
        test::TestDatabase database;
        for (int first = 0; first < count; first += 1'000) {
            QStringList statements;
            for (int i = first; i < first + 1'000; ++i) {
                const QString n = QString::number(i);
                statements << "CREATE VIEW order_view_" + n + " AS SELECT " + n + " AS n"
                           << "CREATE PROCEDURE order_report_" + n + "() SELECT " + n;
            }
            database.run(statements.join(';'));
        }
        AppModel app;
        ConnectionSession session(database.profile());
        session.connectToServer();
        if (!test::eventually(
                [&] { return session.catalog().isLoaded(session.schema()) && !session.objects().empty(); },
                std::chrono::seconds(120)))
            throw Error("The database's objects didn't load.");
        const QString size = QString::number(count);
        QPixmap frame(280, 900);
        std::unique_ptr<Sidebar> sidebar;
        bench::report("sidebar-objects-" + size + "-show", bench::milliseconds([&] {
                          sidebar = std::make_unique<Sidebar>(app, session);
                          test::showWindow(*sidebar, {280, 900});
                          sidebar->render(&frame);
                      }),
                      "ms", 100);
        auto *list = test::find<RowList>(sidebar.get());
        if (list->count() < 2 * count)
            throw Error("The sidebar lists " + QString::number(list->count()) + " rows.");

        test::find(sidebar.get(), "objectFilter")->setFocus();
        bench::report("sidebar-objects-" + size + "-filter", slowestKey(*sidebar, "order_re", 5), "ms", 16);
        if (list->count() != count + 3)
            throw Error("The filter left " + QString::number(list->count()) + " rows.");

        bench::report("sidebar-objects-" + size + "-key", medianDownKey(*sidebar, *list), "ms", 16);

        bench::report("sidebar-objects-" + size + "-reload", bench::milliseconds([&] {
                          emit session.catalogChanged();
                          test::settle();
                          sidebar->render(&frame);
                      }),
                      "ms", 100);
    }
});

} // namespace
