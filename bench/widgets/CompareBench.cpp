#include "Tovra/Compare/ComparePages.h"
#include "Tovra/Kit/RowList.h"
#include "Tovra/Model/CompareState.h"
#include "Tovra/Model/ConnectionSession.h"
#include "bench/Benchmark.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

#include <QPlainTextEdit>

using namespace tovra;

namespace {

const bench::Benchmark comparePage("compare-page", [] {
    constexpr int changeCount = 2000;
    QStringList views;
    for (int i = 0; i < changeCount; ++i)
        views << QString("CREATE VIEW v%1 AS SELECT %1 AS n, 'view number %1' AS label").arg(i);
    test::TestDatabase source(views.join(';')), target;
    AppModel app;
    app.save(source.profile());
    ConnectionSession *session = app.session(source.profile().id);
    session->connectToServer();
    if (!test::eventually([&] { return session->state() == ConnectionSession::State::connected; }))
        throw Error("Couldn't connect: " + session->failure());
    session->refreshCatalog();
    if (!test::eventually([&] { return session->catalog().schemas.contains(target.name()); }))
        throw Error("The catalog didn't load.");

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

} // namespace
