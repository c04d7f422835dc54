#include "Tovra/Diagram/ERDCanvas.h"
#include "Tovra/Diagram/ERDExport.h"
#include "Tovra/Diagram/ERDTab.h"
#include "Tovra/Model/AppModel.h"
#include "bench/Benchmark.h"
#include "tests/support/Test.h"
#include "tests/support/widgets/Driver.h"

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

using namespace tovra;

namespace {

/// `count` tables of 4 to 20 columns, and `keysPerTable` as many foreign keys among them: a chain, and tables
/// pointing further.
std::vector<TableInfo> shopOf(int count, double keysPerTable = 1.2)
{
    const int keyCount = int(count * keysPerTable);
    std::vector<TableInfo> tables(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TableInfo &table = tables[size_t(i)];
        table = {"bench", QString("table_%1").arg(i, count > 1000 ? 5 : 3, 10, QChar('0')), false, i * 1013};
        table.columns.push_back({.name = "id", .type = "bigint unsigned", .key = "PRI"});
        for (int c = 1; c < 4 + i % 17; ++c)
            table.columns.push_back({.name = "column_" + QString::number(c), .type = "varchar(255)"});
    }
    int keys = 0;
    for (int i = 1; i < count && keys < keyCount; ++i, ++keys)
        tables[size_t(i)].foreignKeys.push_back({.name = "fk_chain_" + QString::number(i),
                                                 .columns = {"column_1"},
                                                 .refTable = tables[size_t(i - 1)].name,
                                                 .refColumns = {"id"}});
    for (int i = 0; keys < keyCount; i += 5, ++keys)
        tables[size_t(i % count)].foreignKeys.push_back({.name = "fk_far_" + QString::number(i),
                                                         .columns = {"column_" + QString::number(2 + i / count)},
                                                         .refTable = tables[size_t((i * 37 + 11) % count)].name,
                                                         .refColumns = {"id"}});
    return tables;
}

void fill(ConnectionSession &session, int count = 500, double keysPerTable = 1.2)
{
    auto &catalog = const_cast<SchemaCatalog &>(session.catalog());
    catalog.currentSchema = session.schema();
    catalog.setTables(session.schema(), shopOf(count, keysPerTable));
}

/// Opens the diagram and waits until its canvas shows every table. Returns the longest that the main thread was
/// held meanwhile, the opening itself included, and sets `shown` to the time until then.
double openUntilShown(AppModel &app, ConnectionSession &session, std::unique_ptr<ERDTab> &tab, size_t tables,
                      double &shown)
{
    QElapsedTimer clock;
    clock.start();
    // What the event loop then does is measured step by step.
    const double opening = bench::milliseconds([&] {
        tab = std::make_unique<ERDTab>(app, session);
        tab->setGeometry(QRect(QPoint(40, 40), QSize(1440, 900)));
        tab->show();
    });
    const double waiting = bench::longestStall(
        [&] { return tab->canvas()->model().tables.size() != tables || tab->canvas()->isArranging(); });
    shown = double(clock.elapsed());
    return std::max(opening, waiting);
}

void send(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, {});
    QApplication::sendEvent(target, &event);
}

const bench::Benchmark diagram("diagram", [] {
    AppModel app;
    ConnectionSession session({.defaultSchema = "bench"});
    fill(session);
    std::unique_ptr<ERDTab> tab;
    QPixmap frame(1440, 900);
    double shown = 0;
    openUntilShown(app, session, tab, 500, shown);
    const double first = shown + bench::milliseconds([&] { tab->render(&frame); });
    bench::report("diagram-first-paint", first, "ms", 1000);
    if (tab->canvas()->model().tables.size() != 500 || tab->canvas()->model().edges.size() != 600)
        throw Error("The diagram doesn't hold the tables and keys.");

    ERDCanvas *canvas = tab->canvas();
    QWidget *viewport = canvas->viewport();
    const auto repaint = [&] { viewport->repaint(); };

    // Hovering from card to card, each change lighting another neighbourhood, once the window has idled a moment.
    test::settle();
    std::vector<double> hovers;
    for (const QString name : {"table_000", "table_001", "table_002", "table_003", "table_005", "table_006"}) {
        const QPoint at = canvas->cardPoint(name);
        if (!viewport->rect().contains(at))
            continue;
        hovers.push_back(bench::milliseconds([&] {
            send(viewport, QEvent::MouseMove, at, Qt::NoButton);
            repaint();
        }));
    }
    if (hovers.size() < 3)
        throw Error("Too few cards are on screen to hover.");
    bench::report("diagram-hover", *std::ranges::max_element(hovers), "ms", 16);

    // A drag step is the move and the painting that it asks for, which is counted to be sure it happens.
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    viewport->installEventFilter(&counter);
    const QPoint start = canvas->cardPoint("table_001");
    send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
    std::vector<double> steps;
    for (int step = 1; step <= 60; ++step) {
        steps.push_back(bench::milliseconds([&] {
            send(viewport, QEvent::MouseMove, start + QPoint(step * 7, step * 4), Qt::LeftButton);
            test::settle();
        }));
    }
    if (counter.paints < 60)
        throw Error("The drag painted " + QString::number(counter.paints) + " times in 60 steps.");
    send(viewport, QEvent::MouseButtonRelease, start + QPoint(420, 240), Qt::NoButton);
    if (canvas->positions().value("table_001") == QPointF())
        throw Error("The card didn't move.");
    std::ranges::sort(steps);
    bench::report("diagram-drag", steps[steps.size() - 2], "ms", 16);
});

// Ten thousand tables: building, measuring and laying them out keeps the window answering, with few keys and with
// many.
const bench::Benchmark largeDiagram("diagram-10000", [] {
    for (const auto &[count, keysPerTable, suffix] :
         {std::tuple(1'000, 1.2, ""), {10'000, 1.2, ""}, {10'000, 4.0, "-many-keys"}}) {
        AppModel app;
        ConnectionSession session({.defaultSchema = "bench"});
        fill(session, count, keysPerTable);
        std::unique_ptr<ERDTab> tab;
        double shown = 0;
        const double stall = openUntilShown(app, session, tab, size_t(count), shown);
        const QString name = "diagram-" + QString::number(count) + "-tables" + suffix;
        bench::report(name + "-main-thread-wait", stall, "ms", 100);
        bench::report(name + "-shown", shown, "ms", 30'000);

        // Hovering a card lights its neighbourhood: the move and the painting it asks for.
        ERDCanvas *canvas = tab->canvas();
        test::settle();
        std::vector<double> hovers;
        for (int i = 0; i < 8; ++i) {
            const QPoint at = canvas->cardPoint(canvas->model().tables[size_t(i)].name);
            if (canvas->viewport()->rect().contains(at))
                hovers.push_back(bench::milliseconds([&] {
                    send(canvas->viewport(), QEvent::MouseMove, at, Qt::NoButton);
                    canvas->viewport()->repaint();
                }));
        }
        if (hovers.size() < 3)
            throw Error("Too few cards are on screen to hover.");
        bench::report(name + "-hover", bench::median(hovers), "ms", 16);
    }
});

const bench::Benchmark diagramExport("diagram-export", [] {
    AppModel app;
    ConnectionSession session({.defaultSchema = "bench"});
    fill(session);
    ERDTab tab(app, session);
    test::showWindow(tab, {1440, 900});
    QTemporaryDir folder;
    const QString path = folder.filePath("bench-erd.png");

    // The window must keep answering: the longest wait of the main thread counts, whatever it waited for.
    QElapsedTimer clock;
    clock.start();
    double longest = 0;
    std::optional<Outcome<ERDExport::Written>> written;
    Task task;
    const double start = bench::milliseconds([&] {
        task =
            ERDExport::write(&tab, tab.model(), tab.storedPositions(), path, [&](auto outcome) { written = outcome; });
    });
    longest = start;
    qint64 last = clock.elapsed();
    while (!written) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 now = clock.elapsed();
        longest = std::max(longest, double(now - last));
        last = now;
    }
    if (!*written)
        throw Error("The export failed: " + written->error());
    bench::report("diagram-export-stall", longest, "ms", 50);
    bench::report("diagram-export-total", double(clock.elapsed()), "ms", 60'000);
});

} // namespace
