#include "Tovra/Compare/ComparePages.h"
#include "Tovra/Kit/Button.h"
#include "Tovra/Kit/RowList.h"
#include "Tovra/Model/CompareState.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/DataCompareState.h"
#include "Tovra/Model/TransferRun.h"
#include "bench/Benchmark.h"
#include "bench/Orders.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

#include <QPlainTextEdit>

using namespace tovra;

namespace {

/// The session of the database's profile, connected, once its catalog lists `other`.
ConnectionSession *connected(AppModel &app, const test::TestDatabase &database, const QString &other)
{
    app.save(database.profile());
    ConnectionSession *session = app.session(database.profile().id);
    session->connectToServer();
    if (!test::eventually([&] { return session->state() == ConnectionSession::State::connected; }))
        throw Error("Couldn't connect: " + session->failure());
    session->refreshCatalog();
    if (!test::eventually([&] { return session->catalog().schemas.contains(other); }))
        throw Error("The catalog didn't load.");
    return session;
}

const bench::Benchmark comparePage("compare-page", [] {
    constexpr int changeCount = 2000;
    QStringList views;
    for (int i = 0; i < changeCount; ++i)
        views << QString("CREATE VIEW v%1 AS SELECT %1 AS n, 'view number %1' AS label").arg(i);
    test::TestDatabase source(views.join(';')), target;
    AppModel app;
    ConnectionSession *session = connected(app, source, target.name());
    CompareState &state = session->compare();
    state.setTarget({source.profile(), target.name()});
    QWidget *page = makeSchemaComparePage(app, *session);
    test::showWindow(*page, {1440, 900});
    state.compare();
    if (!test::eventually([&] { return state.result().has_value(); }) || std::ssize(state.changes()) != changeCount)
        throw Error("The compare didn't list the changes: " + state.error());

    auto *list = test::find<RowList>(page, "changes");
    auto *preview = test::find<QPlainTextEdit>(page, "migrationSQL");
    test::settle();
    QPixmap frame(std::max(list->width(), preview->width()), std::max(list->height(), preview->height()));
    std::vector<double> ticks;
    for (int i = 0; i < 21; ++i) {
        const int row = 1000 + i;
        list->scrollTo(list->model()->index(row, 0));
        test::settle();
        const QString before = preview->toPlainText();
        ticks.push_back(bench::milliseconds([&] {
            test::click(list->viewport(), list->visualRect(list->model()->index(row, 0)).center());
            // What the tick repaints: the list and the preview.
            list->render(&frame);
            preview->render(&frame);
        }));
        if (preview->toPlainText() == before)
            throw Error("Ticking a change didn't update the preview.");
    }
    bench::report("compare-page-tick", bench::median(ticks), "ms", 16);
    delete page;
});

// While a data compare and then a copy of a million rows run from their pages, the pages keep the main thread free.
const bench::Benchmark pagesAtWork("compare-transfer-pages", [] {
    test::TestDatabase source(bench::orders()), compared(bench::orders()), copy;
    compared.run("UPDATE orders SET total = total + 1 WHERE id % 1000 = 0");
    AppModel app;
    ConnectionSession *session = connected(app, source, copy.name());

    DataCompareState &state = session->dataCompare();
    std::unique_ptr<QWidget> dataPage(makeDataComparePage(app, *session));
    test::showWindow(*dataPage, {1440, 900});
    state.setTarget({source.profile(), compared.name()});
    if (!test::eventually([&] { return state.tables() == QStringList{"orders"}; }))
        throw Error("The compared tables weren't listed.");
    test::settle();
    test::click(test::find(dataPage.get(), "compareData"));
    const double comparing = bench::longestStall([&] { return state.isRunning(); });
    const std::vector<TableDataDiff> differing = state.differing();
    if (differing.size() != 1 || differing.front().differenceCount() != bench::orderCount / 1000)
        throw Error("The compare didn't find the changed orders: " + state.error());
    bench::report("compare-page-main-thread-wait", comparing, "ms", 50);

    std::unique_ptr<QWidget> transferPage(makeTransferPage(app, *session));
    test::showWindow(*transferPage, {1440, 900});
    test::fill(test::find(transferPage.get(), "targetDatabase"), copy.name());
    test::click(test::find(transferPage.get(), "allTables"));
    auto *start = test::find<Button>(transferPage.get(), "copyTables");
    if (!test::eventually([&] { return start->isEnabled(); }))
        throw Error("The copy couldn't start.");
    test::click(start);
    TransferRun *run = session->transfer();
    if (!run || !run->isRunning())
        throw Error("The copy didn't start.");
    const double copying = bench::longestStall([&] { return run->isRunning(); });
    if (!run->result() || run->result()->totalRows() != bench::orderCount)
        throw Error("The copy didn't finish: " + run->error().value_or(QString()));
    bench::report("transfer-page-main-thread-wait", copying, "ms", 50);
});

} // namespace
