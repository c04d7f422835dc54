#include "Tovra/Designer/DesignList.h"
#include "Tovra/Designer/TableDesigner.h"
#include "Tovra/Kit/Label.h"
#include "Tovra/Model/ConnectionSession.h"
#include "bench/Benchmark.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/Driver.h"

using namespace tovra;

namespace {

/// The designer on a table of `columns` columns with `indexes` indexes and `triggers` triggers: the longest wait while
/// it opens, a key typed into a column's name, and the actions on the columns and between the sections. The figures'
/// names start with `name`.
void measure(const QString &name, int columnCount, int indexCount, int triggerCount)
{
    QStringList columns{"id INT PRIMARY KEY"};
    for (int i = 1; i < columnCount; ++i)
        columns << "c" + QString::number(i) + " INT";
    for (int i = 1; i <= indexCount; ++i)
        columns << QString("KEY k%1 (c%1, c%2)").arg(i).arg(i % (columnCount - 1) + 1);
    QStringList triggers;
    for (int i = 0; i < triggerCount; ++i)
        triggers << QString("CREATE TRIGGER t%1 BEFORE UPDATE ON wide FOR EACH ROW SET NEW.c1 = NEW.c1 + 1").arg(i);
    test::TestDatabase db("CREATE TABLE wide (" + columns.join(", ") + ")" + (triggers.isEmpty() ? "" : ";")
                          + triggers.join(";"));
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
    if (state.design().columns.size() != size_t(columnCount) || state.design().indexes.size() != size_t(indexCount) + 1)
        throw Error("The table didn't load: " + state.error());
    bench::report(name + "-open", opening, "ms", 100);

    auto *list = test::find<DesignList>(&screen, "columns");
    const QModelIndex cell = list->rows()->index(columnCount / 2, 0);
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
                    + " / " + state.design().columns[size_t(columnCount / 2)].name);
    bench::report(name + "-keystroke", bench::median(keys), "ms", 16);
    bench::report(name + "-keystroke-slowest", *std::ranges::max_element(keys), "ms", 50);

    // The actions on the columns and between the sections, each until the screen has painted what it did.
    test::press("↩");
    const auto action = [&](const std::function<void()> &act) {
        return bench::milliseconds([&] {
            act();
            test::settle();
            screen.render(&frame);
        });
    };
    bench::report(name + "-add-column", action([&] { test::click(&screen, "Add Column"); }), "ms", 100);
    if (state.design().columns.size() != size_t(columnCount) + 1)
        throw Error("No column was added.");
    bench::report(name + "-remove-column", action([&] { test::click(&screen, "Remove"); }), "ms", 100);
    double switching = 0;
    for (const QString &section :
         {"Indexes (" + QString::number(indexCount + 1) + ')', QString("Foreign Keys (0)"), QString("Options"),
          QString("Relations"), "Columns (" + QString::number(columnCount) + ')'})
        switching = std::max(switching, action([&] { test::pick(test::find(&screen, "sections"), section); }));
    bench::report(name + "-sections", switching, "ms", 100);
}

const bench::Benchmark designer("designer", [] { measure("designer", 1000, 0, 0); });

// A table with a tenth of the keys and triggers, and one with as many as a large table has: as many indexes as the
// server allows beside its primary key.
const bench::Benchmark designerKeys("designer-keys", [] {
    measure("designer-100", 100, 6, 20);
    measure("designer-1000", 1000, 63, 200);
});

} // namespace
