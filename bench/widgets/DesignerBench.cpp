#include "Tovra/Designer/DesignList.h"
#include "Tovra/Designer/TableDesigner.h"
#include "Tovra/Kit/Label.h"
#include "Tovra/Model/ConnectionSession.h"
#include "bench/Benchmark.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

using namespace tovra;

namespace {

const bench::Benchmark designer("designer", [] {
    QStringList columns{"id INT PRIMARY KEY"};
    for (int i = 1; i < 1000; ++i)
        columns << "c" + QString::number(i) + " INT";
    test::TestDatabase db("CREATE TABLE wide (" + columns.join(", ") + ")");
    ConnectionSession session(db.profile());
    session.connectToServer();
    if (!test::eventually([&] { return session.state() == ConnectionSession::State::connected; }))
        throw Error("Couldn't connect: " + session.failure());

    DesignState &state = session.designState(WorkspaceTab::design(db.name(), "wide"));
    std::unique_ptr<TableDesigner> shown;
    const double opening = bench::longestStall([&] {
        if (!shown) {
            shown = std::make_unique<TableDesigner>(state, false);
            test::showWindow(*shown, {1440, 900});
        }
        return !state.original().has_value();
    });
    TableDesigner &screen = *shown;
    if (state.design().columns.size() != 1000)
        throw Error("The table didn't load: " + state.error());
    bench::report("designer-open", opening, "ms", 100);

    auto *list = test::find<DesignList>(&screen, "columns");
    const QModelIndex cell = list->rows()->index(500, 0);
    list->scrollTo(cell);
    list->setCurrentIndex(cell);
    list->edit(cell);
    test::settle();
    auto *status = test::find<Label>(&screen, "status");
    QPixmap frame(screen.size());
    std::vector<double> keys;
    for (const QChar key : QString("renamed_column")) {
        keys.push_back(bench::milliseconds([&] {
            test::type(key);
            screen.render(&frame);
        }));
    }
    if (state.statements().size() != 1 || status->text() != "1 statement pending")
        throw Error("The rename isn't pending: " + QString::number(state.statements().size()) + " / " + status->text()
                    + " / " + state.design().columns[500].name);
    bench::report("designer-keystroke", bench::median(keys), "ms", 16);
    bench::report("designer-keystroke-slowest", *std::ranges::max_element(keys), "ms", 50);

    // The actions on the columns and between the sections, each until the screen has painted what it did.
    test::press("↩");
    const auto action = [&](const std::function<void()> &act) {
        return bench::milliseconds([&] {
            act();
            test::settle();
            screen.render(&frame);
        });
    };
    bench::report("designer-add-column", action([&] { test::click(&screen, "Add Column"); }), "ms", 100);
    if (state.design().columns.size() != 1001)
        throw Error("No column was added.");
    bench::report("designer-remove-column", action([&] { test::click(&screen, "Remove"); }), "ms", 100);
    double switching = 0;
    for (const char *section : {"Indexes (1)", "Foreign Keys (0)", "Options", "Relations", "Columns (1000)"})
        switching = std::max(switching, action([&] { test::pick(test::find(&screen, "sections"), section); }));
    bench::report("designer-sections", switching, "ms", 100);
});

} // namespace
