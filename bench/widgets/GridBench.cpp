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

QByteArray valueOfKind(const QString &kind, qsizetype size)
{
    if (kind == "text" || kind == "line") {
        QByteArray text = QByteArray(kind == "text" ? "Leave the parcel at the door, please.\n" : "Zoë Müller · ")
                              .repeated(size / 12 + 1);
        text.truncate(size);
        return text;
    }
    if (kind == "json") {
        QByteArray json = "[";
        for (int n = 0; json.size() < size; ++n)
            json += R"({"id": )" + QByteArray::number(n) + R"(, "name": "Customer", "tags": ["a", "b"]},)";
        json.back() = ']';
        return json;
    }
    QByteArray bytes(size, '\x01');
    if (kind == "image")
        bytes.replace(0, 8, "\x89PNG\r\n\x1a\n");
    bytes[9] = '\0';
    return bytes;
}

// A long value in the viewer: the longest that the window waits from the opening until its start is shown, the
// memory that showing it takes beside the value's own, and the wait for a key typed into one that can be edited.
const bench::Benchmark valueViewer("value-viewer", [] {
    QWidget window;
    test::showWindow(window, {900, 700});
    struct Case
    {
        QString name;
        QString kind;
        qsizetype size;
    };
    const Case cases[] = {
        {"value-viewer-1mb", "binary", 1'000'000},        {"value-viewer-10mb", "binary", 10'000'000},
        {"value-viewer-100mb", "binary", 100'000'000},    {"value-viewer-image-1mb", "image", 1'000'000},
        {"value-viewer-text-1mb", "text", 1'000'000},     {"value-viewer-text-100mb", "text", 100'000'000},
        {"value-viewer-line-1mb", "line", 1'000'000},     {"value-viewer-json-1mb", "json", 1'000'000},
        {"value-viewer-json-100mb", "json", 100'000'000},
    };
    for (const auto &[name, kind, size] : cases) {
        const QByteArray bytes = valueOfKind(kind, size);
        const ValueType type = kind == "binary" || kind == "image" ? ValueType::binary : ValueType::text;
        double stall = 0, key = 0;
        const double grownMB = bench::peakMemoryGrowthMB([&] {
            ValueViewer *viewer = nullptr;
            const double opening = bench::milliseconds([&] {
                viewer =
                    new ValueViewer(&window, {"value", kind == "json" ? "json" : "longblob", Cell{bytes, type}, true});
                viewer->open();
            });
            auto *shown = viewer->findChild<ExactTextArea *>("valueText");
            stall = std::max(opening, bench::longestStall([&] { return shown->exactText().isEmpty(); }));
            if (!shown->isReadOnly()) {
                // The median of several, since a busy machine interrupts single ones.
                shown->setFocus();
                std::vector<double> keys;
                for (int round = 0; round < 7; ++round)
                    keys.push_back(bench::milliseconds([] { test::type("x"); }));
                key = bench::median(keys);
                if (!shown->exactText().contains("xxxxxxx"))
                    throw Error("The keys didn't reach the value.");
            }
            delete viewer;
        });
        bench::report(name, stall, "ms", 100);
        bench::report(name + "-memory", grownMB, "MB", 50);
        if (key > 0)
            bench::report(name + "-key", key, "ms", 16);
    }
});

} // namespace
