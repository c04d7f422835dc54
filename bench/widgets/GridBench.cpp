#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/ExactTextArea.h"
#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Sidebar/ExportSheet.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/Driver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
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

/// A grid on screen over rows of its own, and the time that the window waits for what is done to it.
class TimedGrid
{
public:
    TimedGrid()
    {
        test::showWindow(grid, {1440, 900});
        grid.setFocus();
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, &grid, [this] { m_hasCopied = true; });
    }

    /// The longest wait from the start of the action until the grid has painted what it did, and, when it `copies`,
    /// until the clipboard holds what it copied.
    double wait(const std::function<void()> &action, bool copies = false)
    {
        m_hasCopied = false;
        const double acting = bench::milliseconds([&] {
            action();
            test::settle();
            grid.render(&m_frame);
        });
        return std::max(acting, bench::longestStall([&] { return copies && !m_hasCopied; }));
    }

    ConnectionSession session{{}};
    ResultState state{session, {}};
    DataGrid grid{&state};

private:
    QPixmap m_frame{1440, 900};
    bool m_hasCopied = false;
};

// What the user does with a result at the row cap, each with its rows as long as a paragraph: the longest that the
// window waits from the key, or the menu item, until the grid has painted what it did and the clipboard holds what
// it copied.
const bench::Benchmark gridActions("grid-actions", [] {
    TimedGrid timed;
    ResultState &state = timed.state;
    DataGrid &grid = timed.grid;
    state.setRows({largeResult("column_")});
    test::settle();
    const auto wait = [&](const std::function<void()> &action, bool copies = false) {
        return timed.wait(action, copies);
    };
    const auto keys = [&](const char *glyphs, int runs) {
        std::vector<double> times;
        for (int run = 0; run < runs; ++run)
            times.push_back(wait([&] { test::press(glyphs); }));
        return bench::median(times);
    };

    bench::report("grid-key", keys("Down", 21), "ms", 16);
    bench::report("grid-to-end", wait([] { test::press("⌘End"); }), "ms", 100);
    if (grid.currentIndex().row() != 49'999)
        throw Error("The last row isn't current.");
    bench::report("grid-to-start", wait([] { test::press("⌘Home"); }), "ms", 100);
    bench::report("grid-select-all", wait([] { test::press("⌘A"); }), "ms", 100);
    if (state.selection().size() != 50'000)
        throw Error("Not every row is selected.");
    bench::report("grid-copy-all", wait([] { test::press("⌘C"); }, true), "ms", 100);
    if (QGuiApplication::clipboard()->text().count('\n') != 49'999)
        throw Error("The rows weren't copied.");
    bench::report("grid-select-all-key", keys("⇧Up", 7), "ms", 16);
    const QPoint middle = grid.visualRect(grid.model()->index(grid.rowAt(400), 1)).center();
    bench::report("grid-copy-as-json",
                  wait(
                      [&] {
                          test::choose(test::contextMenu(&grid, middle), {"Copy As", "JSON"});
                      },
                      true),
                  "ms", 100);
    grid.onExport([&](const std::optional<RowSet> &rows) {
        (new ExportSheet(&grid, rows ? ExportRequest::selection(state, *rows) : ExportRequest::rows("", state.rows())))
            ->open();
    });
    for (const auto &[name, item] :
         {std::pair("grid-export-selected", "Export Selected Rows…"), {"grid-export-all", "Export All Rows…"}}) {
        bench::report(name, wait([&] { test::choose(test::contextMenu(&grid, middle), {item}); }), "ms", 100);
        QPointer<Sheet> sheet = test::topSheet();
        if (!sheet || !test::visibleText(sheet).contains("50,000"))
            throw Error(QString("The export sheet doesn't count the rows: ") + (sheet ? test::visibleText(sheet) : ""));
        sheet->reject();
        test::settle();
    }
    auto *header = grid.horizontalHeader();
    const QPoint border(header->sectionViewportPosition(1) + header->sectionSize(1) - 1, header->height() / 2);
    bench::report("grid-fit-column", wait([&] { test::doubleClick(header->viewport(), border); }), "ms", 100);
});

// A result of many columns, as many as the results of a run may hold in all: the longest that the window waits for it
// to show, for a key and for the actions on all of it.
const bench::Benchmark gridWide("grid-wide", [] {
    constexpr int rows = 20'000, columns = 500;
    QueryResult result;
    for (int column = 0; column < columns; ++column)
        result.columns.push_back({.name = "measure_" + QString::number(column)});
    std::vector<CellView> values(columns);
    for (int row = 0; row < rows; ++row) {
        const QByteArray number = QByteArray::number(row * 7919);
        std::ranges::fill(values, CellView(number));
        values[1] = row % 3 ? CellView("shipped") : std::nullopt;
        result.appendRow(values);
    }
    TimedGrid timed;
    ResultState &state = timed.state;
    DataGrid &grid = timed.grid;
    const auto wait = [&](const std::function<void()> &action, bool copies = false) {
        return timed.wait(action, copies);
    };
    bench::report("grid-wide-show", wait([&] { state.setRows({result}); }), "ms", 100);
    test::click(grid.viewport(), grid.visualRect(grid.model()->index(0, 0)).center());
    std::vector<double> keys;
    for (const char *key : {"Down", "Down", "Right", "Right", "Down", "Up", "Left"})
        keys.push_back(wait([&] { test::press(key); }));
    bench::report("grid-wide-key", bench::median(keys), "ms", 16);
    bench::report("grid-wide-to-last-column", wait([] { test::press("End"); }), "ms", 100);
    bench::report("grid-wide-select-all", wait([] { test::press("⌘A"); }), "ms", 100);
    bench::report("grid-wide-copy-all", wait([] { test::press("⌘C"); }, true), "ms", 100);
    if (QGuiApplication::clipboard()->text().count('\n') != rows - 1)
        throw Error("The rows weren't copied.");
});

// A value of 100 MB in a cell among short ones: showing its rows, moving onto it, fitting its column and copying it.
const bench::Benchmark gridLargeValue("grid-large-value", [] {
    TimedGrid timed;
    ResultState &state = timed.state;
    DataGrid &grid = timed.grid;
    QueryResult result;
    result.columns = {{.name = "id"}, {.name = "body"}};
    const QByteArray large = QByteArray("Leave the parcel at the door, please.\n").repeated(100'000'000 / 38);
    for (int row = 0; row < 100; ++row)
        result.appendRow(std::vector<CellView>{QByteArray::number(row), row == 1 ? large : QByteArray("short")});
    const auto wait = [&](const std::function<void()> &action, bool copies = false) {
        return timed.wait(action, copies);
    };
    bench::report("grid-large-value-show", wait([&] { state.setRows({result}); }), "ms", 100);
    test::click(grid.viewport(), grid.visualRect(grid.model()->index(0, 1)).center());
    bench::report("grid-large-value-key", wait([] { test::press("Down"); }), "ms", 16);
    if (state.selection() != RowSet{1})
        throw Error("The row of the long value isn't selected.");
    bench::report("grid-large-value-copy", wait([] { test::press("⌥⌘C"); }, true), "ms", 100);
    if (QGuiApplication::clipboard()->text().size() != large.size())
        throw Error("The value wasn't copied whole.");
    bench::report("grid-large-value-copy-row", wait([] { test::press("⌘C"); }, true), "ms", 100);

    ExactTextArea *shown = nullptr;
    const double opening = bench::longestStall([&] {
        if (!shown) {
            ValueViewer::open(&grid, state, 1, 1);
            shown = test::find<ExactTextArea>(test::topSheet(), "valueText");
        }
        return shown->exactText().isEmpty();
    });
    bench::report("grid-large-value-viewer", opening, "ms", 100);
    test::topSheet()->reject();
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
        {"value-viewer-1mb", "binary", 1'000'000},     {"value-viewer-10mb", "binary", 10'000'000},
        {"value-viewer-100mb", "binary", 100'000'000}, {"value-viewer-image-1mb", "image", 1'000'000},
        {"value-viewer-text-1mb", "text", 1'000'000},  {"value-viewer-text-100mb", "text", 100'000'000},
        {"value-viewer-line-1mb", "line", 1'000'000},  {"value-viewer-line-10mb", "line", 10'000'000},
        {"value-viewer-json-1mb", "json", 1'000'000},  {"value-viewer-json-100mb", "json", 100'000'000},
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
