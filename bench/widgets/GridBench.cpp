#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/ExactTextArea.h"
#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Model/ConnectionSession.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/Driver.h"

#include <QScrollBar>

using namespace tovra;

namespace {

QueryResult largeResult(const QString &prefix)
{
    constexpr int rows = 50'000, columns = 30;
    const QByteArray paragraph = QByteArray("Leave the parcel at the door. ").repeated(30);
    QueryResult result;
    for (int column = 0; column < columns; ++column)
        result.columns.push_back({.name = prefix + QString::number(column)});
    for (int row = 0; row < rows; ++row) {
        const QByteArray number = QByteArray::number(row * 7919),
                         name = (row % 8 ? "Customer " : "Zoë Müller ") + number;
        const CellView kinds[] = {number, name, "2024-05-01 10:20:30", std::nullopt, "129.90", "shipped"};
        std::vector<CellView> values;
        for (int column = 0; column < columns; ++column)
            values.push_back(kinds[column % std::size(kinds)]);
        values[5] = paragraph;
        result.appendRow(values);
    }
    return result;
}

const bench::Benchmark grid("grid", [] {
    ConnectionSession session({});
    ResultState state(session, {});
    DataGrid grid(&state);
    test::showWindow(grid, {1440, 900});

    // Rendering as well makes sure of a whole frame, whatever the window system chose to repaint.
    QPixmap frame(grid.size());
    const auto draw = [&] {
        test::settle();
        grid.render(&frame);
    };

    // Each result has other columns than the one before, so that they are measured again.
    const QueryResult results[] = {largeResult("first_"), largeResult("second_")};
    int shown = 0;
    const auto show = [&] {
        state.setRows({results[shown++ % 2]});
        draw();
    };
    bench::report("grid-show", bench::medianMilliseconds(21, show), "ms", 16);

    const auto scroll = [&] {
        grid.verticalScrollBar()->triggerAction(QScrollBar::SliderPageStepAdd);
        draw();
    };
    bench::report("grid-scroll", bench::medianMilliseconds(201, scroll), "ms", 16);
});

} // namespace

namespace {

// A long binary value in the viewer: the longest that the window waits from the opening until its start is shown, and
// the memory that showing it takes beside the value's own.
const bench::Benchmark valueViewer("value-viewer", [] {
    QWidget window;
    test::showWindow(window);
    for (const auto &[name, size] : {std::pair("value-viewer-1mb", 1'000'000),
                                     {"value-viewer-10mb", 10'000'000},
                                     {"value-viewer-100mb", 100'000'000}}) {
        QByteArray bytes(size, '\x01');
        bytes[0] = '\0';
        double stall = 0;
        const double grownMB = bench::peakMemoryGrowthMB([&] {
            ValueViewer *viewer = nullptr;
            const double opening = bench::milliseconds([&] {
                viewer = new ValueViewer(&window, {"value", "blob", Cell{bytes, ValueType::binary}, false});
                viewer->open();
            });
            const auto *shown = viewer->findChild<ExactTextArea *>("valueText");
            stall = std::max(opening, bench::longestStall([&] { return shown->exactText().isEmpty(); }));
            delete viewer;
        });
        bench::report(name, stall, "ms", 100);
        bench::report(QString(name) + "-memory", grownMB, "MB", 50);
    }
});

} // namespace
