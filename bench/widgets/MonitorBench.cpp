#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Monitor/ConsolePage.h"
#include "Tovra/Monitor/DashboardPage.h"
#include "Tovra/Monitor/KeyValuePage.h"
#include "Tovra/Monitor/ProcessListPage.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/AppWindow.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

using namespace tovra;

namespace {

QueryResult processList(int threads, int round)
{
    QueryResult result;
    for (const char *name : {"Id", "User", "Host", "db", "Command", "Time", "State", "Info", "Progress"})
        result.columns.push_back({.name = name});
    for (int thread = 0; thread < threads; ++thread) {
        const QByteArray id = QByteArray::number(thread + 1), time = QByteArray::number((thread + round) % 600);
        const bool busy = (thread + round) % 7 == 0;
        const QByteArray info = busy ? "SELECT * FROM orders WHERE customer_id = " + id : QByteArray();
        const CellView row[] = {id,
                                "app_user",
                                "10.0.0." + QByteArray::number(thread % 250) + ":5" + id,
                                "shop",
                                busy ? "Query" : "Sleep",
                                time,
                                busy ? "Sending data" : "",
                                busy ? CellView(info) : std::nullopt,
                                "0.000"};
        result.appendRow(row);
    }
    return result;
}

const bench::Benchmark processes("processes", [] {
    ConnectionSession session({});
    ProcessListPage page(session);
    test::showWindow(page, {1440, 900});
    QPixmap frame(page.size());
    page.state().setHidesSleeping(false);
    std::vector<double> times;
    for (int round = 0; round < 30; ++round) {
        ProcessListState::Listing listing =
            ProcessListState::prepared(ProcessListState::masked(processList(5000, round)), session.profile(), false);
        const double time = bench::milliseconds([&] {
            page.state().showListing(std::move(listing));
            test::settle();
            page.render(&frame);
        });
        // The first listing also sizes the columns, as only a new page does.
        if (round > 0)
            times.push_back(time);
    }
    std::ranges::sort(times);
    bench::report("processes-refresh", times[times.size() * 9 / 10], "ms (90th percentile)", 16);
    bench::report("processes-refresh-median", bench::median(times), "ms", 16);

    // At the most that the list reads, a refresh holds the window up for a while, and comes again every few seconds.
    std::vector<double> largest;
    for (int round = 0; round < 7; ++round) {
        // As the worker that reads it gives it.
        ProcessListState::Listing listing = ProcessListState::prepared(
            ProcessListState::masked(processList(int(ProcessListState::rowLimit), round)), session.profile(), false);
        largest.push_back(bench::milliseconds([&] {
            page.state().showListing(std::move(listing));
            test::settle();
            page.render(&frame);
        }));
    }
    bench::report("processes-refresh-50000", bench::median(largest), "ms", 100);
});

QueryLogEntry entry(int number)
{
    return {.connectionID = QUuid::createUuid(),
            .connection = "Bench",
            .database = "shop",
            .sql = "UPDATE orders SET status = 'shipped', note = '" + QString("x").repeated(number % 700)
                   + "' WHERE id = " + QString::number(number),
            .milliseconds = number % 1500,
            .affected = 1,
            .origin = QueryOrigin::editor,
            .isWrite = true};
}

const bench::Benchmark console("console", [] {
    test::TestDatabase database;
    test::AppWindow app(database.profile(), {1440, 900});
    // A write log of about 200 MB, which a new write would rotate: so only after connecting.
    TovraPaths::ensure();
    {
        QFile file(QueryLog::writeLog());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Error("Can't write the write log.");
        QByteArray block;
        for (int line = 0; file.size() + block.size() < 200'000'000; ++line) {
            block += JSON::compact(entry(line).toJSON()) + '\n';
            if (block.size() > 4'000'000) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
    }
    ConsolePage page(app.model(), app.session());
    test::showWindow(page, {1440, 900});

    page.state().setSource(ConsoleSource::writes);
    const double stall = bench::longestStall([&] { return page.state().isLoading(); });
    if (page.state().entries().size() != 5000)
        throw Error("The write log gave " + QString::number(page.state().entries().size()) + " entries.");
    bench::report("console-write-log-stall", stall, "ms", 50);

    auto *search = test::find<SearchField>(&page, "search");
    search->setFocus();
    QPixmap frame(page.size());
    std::vector<double> times;
    for (const QChar key : QString("where id = 4")) {
        times.push_back(bench::milliseconds([&] {
            test::type(key);
            test::settle();
            page.render(&frame);
        }));
    }
    bench::report("console-keystroke", std::ranges::max(times), "ms", 16);
});

const bench::Benchmark dashboard("dashboard", [] {
    test::TestDatabase database;
    test::AppWindow app(database.profile(), {1440, 900});
    DashboardPage page(app.session());
    test::showWindow(page, {1440, 900});
    test::settle();
    // Past the first heavy sample and the next one, 16 seconds later.
    QElapsedTimer clock;
    clock.start();
    const double stall = bench::longestStall([&] { return clock.elapsed() < 18'000; });
    if (page.state().history().size() < 5)
        throw Error("The dashboard took only " + QString::number(page.state().history().size()) + " samples.");
    bench::report("dashboard-stall", stall, "ms", 16);
});

// The variables page at 500 and at 5,000 pairs, the most it reads: the longest that the window waits while it loads
// them, for a key in its filter, for a key moving down the list and while it loads them again.
const bench::Benchmark variables("variables", [] {
    test::TestDatabase database;
    ConnectionSession session(database.profile());
    for (const int count : {500, int(KeyValueState::rowLimit)}) {
        const QString sql = QString("SELECT CONCAT('innodb_setting_', seq), CONCAT('ON,', REPEAT('value', seq %% 40)) "
                                    "FROM seq_1_to_%1")
                                .arg(count)
                                .replace("%%", "%");
        std::unique_ptr<KeyValuePage> page;
        const double loading = bench::longestStall([&] {
            if (!page) {
                page = std::make_unique<KeyValuePage>(session, sql, true);
                test::showWindow(*page, {1280, 800});
            }
            return page->state().isLoading();
        });
        if (page->state().items().size() != size_t(count))
            throw Error("The page read " + QString::number(page->state().items().size()) + " pairs.");
        const QString size = QString::number(count);
        bench::report("variables-" + size + "-load", loading, "ms", 100);

        QPixmap frame(page->size());
        auto *filter = test::find<SearchField>(page.get(), "filter");
        filter->setFocus();
        double slowest = 0;
        for (const QChar key : QString("setting_4"))
            slowest = std::max(slowest, bench::milliseconds([&] {
                                   test::type(key);
                                   test::settle();
                                   page->render(&frame);
                               }));
        bench::report("variables-" + size + "-filter", slowest, "ms", 16);
        filter->clear();
        test::settle();

        auto *list = test::find<RowList>(page.get(), "pairs");
        list->setFocus();
        list->setCurrentRow(0);
        std::vector<double> keys;
        for (int key = 0; key < 9; ++key)
            keys.push_back(bench::milliseconds([&] {
                test::press("Down");
                page->render(&frame);
            }));
        bench::report("variables-" + size + "-key", bench::median(keys), "ms", 16);

        bool asked = false;
        const double reloading = bench::longestStall([&] {
            if (!asked) {
                asked = true;
                page->state().load();
            }
            return page->state().isLoading();
        });
        bench::report("variables-" + size + "-reload", reloading, "ms", 100);
    }
});

} // namespace
