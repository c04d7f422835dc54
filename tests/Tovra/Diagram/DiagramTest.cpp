#include "Tovra/Diagram/ERDCanvas.h"
#include "Tovra/Diagram/ERDDrawing.h"
#include "Tovra/Diagram/ERDTab.h"
#include "Tovra/Kit/Font.h"
#include "Tovra/Model/ERDPositions.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Schema/ERDLayout.h"
#include "tests/support/widgets/AppWindow.h"

#include <QImageReader>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTemporaryDir>

using namespace tovra;
using namespace tovra::test;

namespace {

void send(QWidget *target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, {});
    QApplication::sendEvent(target, &event);
}

class DiagramTest : public testing::Test
{
protected:
    ERDTab *openDiagram(size_t tables)
    {
        app->session().open({WorkspaceTab::Kind::erd}, true);
        auto *tab = app->page<ERDTab>();
        EXPECT_TRUE(eventually([&] { return tab->canvas()->model().tables.size() == tables; }))
            << tab->canvas()->model().tables.size();
        arranged(tab->canvas());
        return tab;
    }

    /// Waits until the canvas shows what it was last given.
    static void arranged(const ERDCanvas *canvas)
    {
        EXPECT_TRUE(eventually([&] { return !canvas->isArranging(); }));
        settle();
    }

    /// Drags the card by its header, as the mouse would.
    static void drag(ERDCanvas *canvas, const QString &table, QPoint by)
    {
        QWidget *viewport = canvas->viewport();
        const QPoint start = canvas->cardPoint(table);
        send(viewport, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(viewport, QEvent::MouseMove, start + by * step / 4, Qt::LeftButton);
        send(viewport, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
        settle();
    }

    void use(const QString &database)
    {
        app->session().use(database);
        ASSERT_TRUE(eventually([&] { return app->session().catalog().isLoaded(database); }));
        settle();
    }

    QHash<QString, QPointF> stored(const QString &database)
    {
        return ERDPositions::load(app->session().profile().id, database);
    }

    TestDatabase shop{R"(
        CREATE TABLE customers (id INT PRIMARY KEY, name VARCHAR(40));
        CREATE TABLE orders (id INT PRIMARY KEY, customer_id INT, FOREIGN KEY (customer_id) REFERENCES customers (id));
        CREATE TABLE notes (id INT PRIMARY KEY, body TEXT);
        CREATE VIEW recent AS SELECT * FROM orders;
        CREATE SEQUENCE ticket_numbers;)"};
    std::optional<AppWindow> app;
};

/// As many tables of three columns, named in order.
ERDModel threeColumnTables(int count)
{
    ERDModel model;
    for (int i = 0; i < count; ++i) {
        TableInfo table{.schema = "shop", .name = QString("t%1").arg(i, 3, 10, QChar('0'))};
        for (const char *column : {"id", "parent", "label"})
            table.columns.push_back({.name = column, .type = "int"});
        model.tables.push_back(table);
    }
    return model;
}

} // namespace

TEST_F(DiagramTest, EachDatabaseKeepsItsLayoutOverARestart)
{
    TestDatabase archive("CREATE TABLE customers (id INT PRIMARY KEY); CREATE TABLE letters (id INT PRIMARY KEY, "
                         "customer_id INT, FOREIGN KEY (customer_id) REFERENCES customers (id))");
    app.emplace(shop.profile());
    ERDTab *tab = openDiagram(3); // no view, no sequence
    EXPECT_TRUE(shows(tab, "3 tables · 1 relationship"));
    const QPointF before = tab->canvas()->positions().value("notes");
    drag(tab->canvas(), "notes", {200, 120});
    const QPointF shopNotes = tab->canvas()->positions().value("notes");
    EXPECT_EQ(shopNotes, before + QPointF(200, 120));
    snapshot(app->window(), "diagram");

    use(archive.name());
    EXPECT_TRUE(eventually([&] { return tab->canvas()->model().tables.size() == 2; }));
    EXPECT_TRUE(shows(tab, "2 tables · 1 relationship"));
    // The other database's card of the same name stands where its own layout puts it.
    EXPECT_NE(tab->canvas()->positions().value("customers"), QPointF(-1, -1));
    drag(tab->canvas(), "customers", {0, 300});
    const QPointF archiveCustomers = tab->canvas()->positions().value("customers");

    app->restart();
    app->open(shop.profile());
    tab = openDiagram(2);
    EXPECT_EQ(tab->canvas()->positions().value("customers"), archiveCustomers);
    use(shop.name());
    EXPECT_TRUE(eventually([&] { return tab->canvas()->model().tables.size() == 3; }));
    EXPECT_EQ(tab->canvas()->positions().value("notes"), shopNotes);
    EXPECT_EQ(stored(shop.name()).size(), 3);

    const TestDatabase empty("CREATE VIEW nothing AS SELECT 1 AS one");
    use(empty.name());
    EXPECT_TRUE(shows(tab, "No tables"));
    EXPECT_TRUE(shows(tab, "0 tables · 0 relationships"));
    snapshot(app->window(), "diagram-empty");
}

TEST_F(DiagramTest, HoveringACardLightsItsOwnEdgesAndFadesTheOthers)
{
    app.emplace(shop.profile());
    ERDTab *tab = openDiagram(3);
    ERDCanvas *canvas = tab->canvas();
    drag(canvas, "orders", {320, 120});
    QWidget *viewport = canvas->viewport();
    // The middle of the edge from orders to customers, on screen.
    const auto edgeMiddle = [&] {
        ERDStyle style;
        for (const TableInfo &table : canvas->model().tables)
            style.widths.insert(table.name, canvas->cardWidth(table.name));
        const auto edge = ERDDrawing::geometry(ERDDrawing::edgeEnds(canvas->model()).at(0), canvas->positions(), style);
        const QPointF header(canvas->cardWidth("orders") / 2, ERDLayout::headerHeight / 2);
        const QPointF origin =
            canvas->cardPoint("orders") - (canvas->positions().value("orders") + header) * canvas->zoom();
        return (origin + edge->curve().pointAtPercent(0.5) * canvas->zoom()).toPoint();
    };
    const auto colourAt = [&](QPoint at) {
        const QImage picture = viewport->grab().toImage();
        // The brightest and darkest of the few pixels a thin line covers, away from its soft edges.
        QColor strongest = picture.pixelColor(at);
        for (const QPoint near : {QPoint(0, 1), QPoint(1, 0), QPoint(0, -1), QPoint(-1, 0)}) {
            const QColor colour = picture.pixelColor(at + near);
            if (std::abs(colour.lightness() - Palette::base().lightness())
                > std::abs(strongest.lightness() - Palette::base().lightness()))
                strongest = colour;
        }
        return strongest;
    };
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    for (const QSize size : {QSize(1280, 800), QSize(960, 600)}) {
        Settings::shared().set(Preferences::appTextScale, size.width() < 1280 ? 1.3 : 1.0);
        app->window()->resize(size);
        arranged(canvas);
        const QPoint middle = edgeMiddle();
        ASSERT_TRUE(viewport->rect().contains(middle)) << middle.x() << ", " << middle.y();
        const QColor plain = colourAt(middle);
        EXPECT_LT(distance(plain, Palette::accent()), 60);

        send(viewport, QEvent::MouseMove, canvas->cardPoint("notes"), Qt::NoButton);
        EXPECT_EQ(canvas->hovered(), "notes");
        const QColor faded = colourAt(middle);
        EXPECT_GT(distance(faded, Palette::accent()), 60);
        EXPECT_GT(distance(faded, Palette::base()), 20);
        snapshot(app->window(), size.width() < 1280 ? "diagram-hover-small" : "diagram-hover");

        send(viewport, QEvent::MouseMove, canvas->cardPoint("orders"), Qt::NoButton);
        EXPECT_LT(distance(colourAt(middle), Palette::accent()), 60);
        send(viewport, QEvent::MouseMove, QPoint(2, viewport->height() - 2), Qt::NoButton);
        EXPECT_FALSE(canvas->hovered());
    }
    Settings::shared().set(Preferences::appTextScale, 1.0);
}

TEST_F(DiagramTest, ADragWhileFocusedKeepsTheOtherTablesPlaces)
{
    app.emplace(shop.profile());
    ERDTab *tab = openDiagram(3);
    ERDCanvas *canvas = tab->canvas();
    drag(canvas, "notes", {300, 200});
    const QPointF notes = canvas->positions().value("notes");

    choose(contextMenu(canvas, canvas->cardPoint("orders")), {"Focus on orders and Related"});
    EXPECT_TRUE(shows(tab, "Focused on orders — show all"));
    arranged(canvas);
    EXPECT_EQ(canvas->model().tables.size(), 2u);
    drag(canvas, "orders", {40, 260});
    const QPointF orders = canvas->positions().value("orders");
    EXPECT_EQ(stored(shop.name()).value("notes"), notes);
    EXPECT_EQ(stored(shop.name()).value("orders"), orders);

    click(find(tab, "unfocus"));
    arranged(canvas);
    EXPECT_EQ(canvas->model().tables.size(), 3u);
    EXPECT_EQ(canvas->positions().value("notes"), notes);
    EXPECT_EQ(canvas->positions().value("orders"), orders);

    // Find focuses the first table whose name holds the text; zoom steps stay within their bounds.
    fill(find(tab, "findTable"), "CUST\n");
    EXPECT_TRUE(shows(tab, "Focused on customers — show all"));
    arranged(canvas);
    // The smallest window with the largest text keeps every tool whole, the focused table's button giving way.
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app->window()->resize(960, 600);
    snapshot(app->window(), "diagram-small-focused");
    for (const char *tool : {"findTable", "Zoom out", "zoom", "Zoom in", "Auto Layout", "Export"}) {
        const QWidget *widget = findVisible(tab, tool) ? find(tab, tool) : button(tab, tool);
        EXPECT_EQ(widget->visibleRegion().boundingRect(), widget->rect()) << tool;
        EXPECT_GE(widget->width(), widget->minimumSizeHint().width()) << tool;
    }
    EXPECT_THAT(cutLabels(app->window()), testing::IsEmpty());
    Settings::shared().set(Preferences::appTextScale, 1.0);
    click(tab, "Zoom in");
    EXPECT_TRUE(shows(tab, "114%"));
    for (int press = 0; press < 10; ++press)
        click(tab, "Zoom out");
    EXPECT_TRUE(shows(tab, "30%"));

    // Auto Layout forgets the database's stored places, those of tables out of focus too.
    click(tab, "Auto Layout");
    EXPECT_TRUE(stored(shop.name()).isEmpty());
    click(find(tab, "unfocus"));
    arranged(canvas);
    EXPECT_NE(canvas->positions().value("notes"), notes);

    // A double-click opens the table's rows; the menu also opens its structure.
    EXPECT_EQ(menuTitles(contextMenu(canvas, canvas->cardPoint("notes"))),
              QStringList({"Open Data", "Edit Structure", "Focus on notes and Related"}));
    openMenu()->close();
    doubleClick(canvas->viewport(), canvas->cardPoint("notes"));
    EXPECT_EQ(app->session().selectedTab(), WorkspaceTab::table(shop.name(), "notes"));
}

TEST_F(DiagramTest, ExportingFiveHundredTablesWritesAnImageWithinTheCap)
{
    QStringList script;
    for (int i = 0; i < 500; ++i)
        script << QString("CREATE TABLE t%1 (id INT PRIMARY KEY, parent INT, label VARCHAR(20))")
                      .arg(i, 3, 10, QChar('0'));
    shop.run(script.join(";\n"));
    app.emplace(shop.profile());
    ERDTab *tab = openDiagram(503);

    QTemporaryDir folder;
    click(tab, "Export");
    chooseFiles({folder.filePath("shop.png")});
    ASSERT_TRUE(eventually([&] { return app->toast().startsWith("Saved"); })) << app->toast();
    EXPECT_EQ(app->toast(), "Saved shop.png at a smaller scale, to fit");
    const QSize size = QImageReader(folder.filePath("shop.png")).size();
    EXPECT_LE(std::max(size.width(), size.height()), 16384);
    EXPECT_LE(qint64(size.width()) * size.height() * 4, 256LL * 1024 * 1024);
    EXPECT_GT(size.width(), 4000);

    // A folder that can't be written to says why.
    click(tab, "Export");
    chooseFiles({folder.filePath("missing/shop.png")});
    ASSERT_TRUE(eventually([&] { return app->toast().startsWith("Couldn't export"); })) << app->toast();
}

TEST(ERDCanvas, AScreenOfCardsNotYetDrawnIsDrawnOverSeveralPaintsToTheSameEnd)
{
    const ERDModel model = threeColumnTables(500);
    ERDCanvas canvas({});
    showWindow(canvas, {1280, 800});
    canvas.setModel(model);
    const auto drawn = [&] {
        QImage picture;
        EXPECT_TRUE(eventually([&] {
            picture = canvas.viewport()->grab().toImage();
            return !canvas.isArranging() && !canvas.isDrawingCards();
        }));
        return picture;
    };
    const QImage shown = drawn();

    // Another zoom draws every card again, hundreds of them on screen.
    for (const double zoom : {ERDCanvas::minZoom, 1.0}) {
        canvas.setZoom(zoom);
        const QImage first = canvas.viewport()->grab().toImage();
        EXPECT_TRUE(canvas.isDrawingCards()) << zoom;
        const QImage done = drawn();
        EXPECT_NE(first, done) << "a first paint that drew every card at " << zoom;
        EXPECT_EQ(canvas.viewport()->grab().toImage(), done) << "a paint with nothing left to draw at " << zoom;
        if (zoom == 1.0) {
            EXPECT_EQ(done, shown);
        }
    }
}

// The cards drawn in the turns after a paint are painted again where they stand, not the whole screen with them, and
// the screen ends as a fresh drawing of it would.
TEST(ERDCanvas, CardsDrawnInTheTurnsAfterAPaintArePaintedWhereTheyStand)
{
    const ERDModel model = threeColumnTables(200);
    ERDCanvas canvas({});
    showWindow(canvas, {1280, 800});
    canvas.setModel(model);
    ASSERT_TRUE(eventually([&] { return !canvas.isArranging() && !canvas.isDrawingCards(); }));

    // The zoom's own paint, which finds the cards yet to be drawn at it; the turns that draw them come after.
    canvas.setZoom(ERDCanvas::minZoom);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(canvas.isDrawingCards());
    Repaints repaints(*canvas.viewport());
    ASSERT_TRUE(eventually([&] { return !canvas.isDrawingCards(); }));
    settle();
    const QRegion painted = repaints.painted;
    EXPECT_FALSE(painted.isEmpty());
    EXPECT_FALSE((QRegion(canvas.viewport()->rect()) - painted).isEmpty()) << "the whole screen was painted again";
    EXPECT_TRUE(showsAsDrawnAfresh(&canvas));
}

TEST(ERDDrawing, AnEdgeIsDrawnWhereverItsCurveOrMarksPassAndSkippedWhereOnlyItsBoxDoes)
{
    // Long edges across the diagram, whose boxes cover far more than their curves, in both directions.
    const ERDDrawing::EdgeGeometry edges[] = {
        {.x1 = 100, .y1 = 100, .d1 = 1, .x2 = 9000, .y2 = 6000, .d2 = -1, .c = 4450},
        {.x1 = 9000, .y1 = 100, .d1 = -1, .x2 = 300, .y2 = 7000, .d2 = 1, .c = 4350},
        {.x1 = 500, .y1 = 300, .d1 = -1, .x2 = 520, .y2 = 5000, .d2 = -1, .c = 40},
    };
    for (const ERDDrawing::EdgeGeometry &edge : edges) {
        QPainterPath curve({edge.x1, edge.y1});
        curve.cubicTo(edge.x1 + edge.c * edge.d1, edge.y1, edge.x2 + edge.c * edge.d2, edge.y2, edge.x2, edge.y2);
        for (int step = 0; step <= 200; ++step) {
            const QPointF on = curve.pointAtPercent(step / 200.0);
            EXPECT_TRUE(edge.crosses(QRectF(on, QSizeF(1, 1)))) << on.x() << ", " << on.y();
        }
        // The crow's foot and the bar stand a little beside the ends.
        EXPECT_TRUE(edge.crosses(QRectF(edge.x1 + 11 * edge.d1, edge.y1 + 5, 1, 1)));
        EXPECT_TRUE(edge.crosses(QRectF(edge.x2 + 8 * edge.d2, edge.y2 - 5, 1, 1)));

        std::vector<QPointF> points;
        for (int step = 0; step <= 5000; ++step)
            points.push_back(curve.pointAtPercent(step / 5000.0));
        const QRectF box = edge.bounds();
        int skipped = 0;
        for (int x = 0; x < 10; ++x) {
            for (int y = 0; y < 10; ++y) {
                const QRectF screen(box.left() + box.width() * x / 10, box.top() + box.height() * y / 10, 200, 100);
                if (edge.crosses(screen))
                    continue;
                ++skipped;
                const QRectF near = screen.adjusted(-14, -8, 14, 8);
                EXPECT_TRUE(std::ranges::none_of(points, [&](QPointF point) { return near.contains(point); }))
                    << screen.x() << ", " << screen.y();
            }
        }
        if (edge.c > 100) {
            EXPECT_GT(skipped, 50);
        }
    }
}

TEST(ERDDrawing, AnEdgeOnScreenIsStrokedWhereItShowsAndNoFurther)
{
    const ERDDrawing::EdgeGeometry edges[] = {
        {.x1 = 100, .y1 = 100, .d1 = 1, .x2 = 90000, .y2 = 60000, .d2 = -1, .c = 44950},
        {.x1 = 90000, .y1 = 100, .d1 = -1, .x2 = 300, .y2 = 7000, .d2 = 1, .c = 44850},
        {.x1 = 500, .y1 = 300, .d1 = -1, .x2 = 520, .y2 = 5000, .d2 = -1, .c = 40},
    };
    // The points of a path's curves, as a painter strokes them.
    const auto pointsOf = [](const QPainterPath &path) {
        std::vector<QPointF> points;
        for (int at = 0; at + 3 < path.elementCount(); ++at) {
            if (!path.elementAt(at + 1).isCurveTo())
                continue;
            const QPointF p0 = path.elementAt(at), p1 = path.elementAt(at + 1), p2 = path.elementAt(at + 2),
                          p3 = path.elementAt(at + 3);
            for (int step = 0; step <= 400; ++step) {
                const double t = step / 400.0, u = 1 - t;
                points.push_back(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3);
            }
            at += 2;
        }
        return points;
    };
    for (const ERDDrawing::EdgeGeometry &edge : edges) {
        const std::vector<QPointF> whole = pointsOf(edge.curve());
        for (int step = 0; step <= 20; ++step) {
            const QRectF screen(edge.curve().pointAtPercent(step / 20.0) - QPointF(700, 450), QSizeF(1400, 900));
            const QPainterPath shown = edge.curve(screen);
            EXPECT_TRUE(screen.adjusted(-3000, -2000, 3000, 2000).contains(shown.boundingRect())) << step;
            const std::vector<QPointF> stroked = pointsOf(shown);
            for (const QPointF point : whole) {
                if (!screen.contains(point))
                    continue;
                const bool near = std::ranges::any_of(stroked, [&](QPointF on) {
                    return QLineF(on, point).length() < 0.02 * std::max(1.0, edge.c / 1000);
                });
                ASSERT_TRUE(near) << step << ": " << point.x() << ", " << point.y();
            }
        }
    }
}

TEST_F(DiagramTest, ACardIsAsWideAsItsLongestColumnAtEveryTextScale)
{
    shop.run(R"(
        CREATE TABLE services (id INT PRIMARY KEY, name VARCHAR(80) NOT NULL, price DECIMAL(10, 2) NOT NULL,
            tier ENUM('basic', 'standard', 'premium', 'enterprise') NOT NULL);
        CREATE TABLE bookings (id INT PRIMARY KEY, service_id INT NOT NULL,
            status ENUM('pending', 'confirmed', 'cancelled', 'completed', 'refunded') NOT NULL,
            deposit DECIMAL(12, 4) UNSIGNED ZEROFILL, booked_for DATE NOT NULL,
            FOREIGN KEY (service_id) REFERENCES services (id));
        CREATE TABLE customer_loyalty_programme_memberships (id BIGINT UNSIGNED PRIMARY KEY);)");
    app.emplace(shop.profile());
    ERDTab *tab = openDiagram(6);
    ERDCanvas *canvas = tab->canvas();
    const auto widths = [&] {
        std::map<QString, double> widths;
        for (const TableInfo &table : canvas->model().tables)
            widths[table.name] = canvas->cardWidth(table.name);
        return widths;
    };
    Settings::shared().set(Preferences::appTextScale, 1.0);
    settle();
    const auto plain = widths();
    for (const double scale : {1.0, 1.3}) {
        Settings::shared().set(Preferences::appTextScale, scale);
        settle();
        const QFontMetricsF keys(Font::k(11.5 * scale, QFont::DemiBold)), names(Font::k(11.5 * scale));
        const QFontMetricsF titles(Font::k(12.5 * scale, QFont::DemiBold));
        const QFontMetricsF types(Font::k(10 * scale, QFont::Normal, Font::Design::monospaced));
        std::vector<QRectF> cards;
        for (const TableInfo &table : canvas->model().tables) {
            const double width = canvas->cardWidth(table.name);
            // The insets, the symbol and the key marker, and the spaces between.
            EXPECT_GE(width, titles.horizontalAdvance(table.name) + 37) << table.name << ' ' << scale;
            for (const ColumnInfo &column : table.columns) {
                const QFontMetricsF &name = column.key == "PRI" ? keys : names;
                EXPECT_GE(width, name.horizontalAdvance(column.name) + types.horizontalAdvance(column.type) + 38)
                    << table.name << '.' << column.name << ' ' << column.type << ' ' << scale;
            }
            cards.emplace_back(canvas->positions().value(table.name), QSizeF(width, ERDDrawing::cardHeight(table)));
        }
        // Wider cards push their neighbours along: none covers another.
        for (size_t a = 0; a < cards.size(); ++a) {
            for (size_t b = a + 1; b < cards.size(); ++b)
                EXPECT_FALSE(cards[a].intersects(cards[b])) << a << ' ' << b << ' ' << scale;
        }
        snapshot(app->window(), scale == 1.0 ? "diagram-long-types" : "diagram-long-types-large");
    }
    EXPECT_GT(widths().at("bookings"), plain.at("bookings"));
    EXPECT_EQ(plain.at("notes"), ERDLayout::cardWidth);
    Settings::shared().set(Preferences::appTextScale, 1.0);
    settle();

    // Cards that were placed by hand, side by side, still stand apart once the text grows, and keep their order.
    drag(canvas, "notes", {0, 40});
    const QHash<QString, QPointF> placed = canvas->positions();
    Settings::shared().set(Preferences::appTextScale, 1.3);
    settle();
    std::vector<std::pair<QString, QRectF>> cards;
    for (const TableInfo &table : canvas->model().tables) {
        cards.emplace_back(table.name, QRectF(canvas->positions().value(table.name),
                                              QSizeF(canvas->cardWidth(table.name), ERDDrawing::cardHeight(table))));
    }
    for (size_t a = 0; a < cards.size(); ++a) {
        for (size_t b = a + 1; b < cards.size(); ++b) {
            EXPECT_FALSE(cards[a].second.intersects(cards[b].second)) << cards[a].first << ' ' << cards[b].first;
            const QString &one = cards[a].first, &other = cards[b].first;
            EXPECT_EQ(placed[one].x() < placed[other].x(),
                      canvas->positions()[one].x() < canvas->positions()[other].x());
        }
    }
    EXPECT_EQ(stored(shop.name()), canvas->positions()) << "what is shown is kept";
    snapshot(app->window(), "diagram-placed-large");
    Settings::shared().set(Preferences::appTextScale, 1.0);
}
