#include "Tovra/Diagram/ERDDrawing.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Completion/CompletionEngine.h"
#include "TovraCore/Schema/ERDLayout.h"

#include <QPainterPath>

#include <ranges>

namespace tovra {

namespace {

using ERDLayout::cardWidth;
using ERDLayout::headerHeight;
using ERDLayout::maxRows;
using ERDLayout::rowHeight;

constexpr double listInset = 5;
constexpr double headerInset = 10, columnInset = 8, markerWidth = 16, spacing = 6;
constexpr double symbolScale = 4;

QImage symbolImage(const QString &name, const QColor &color, int size)
{
    QImage image(QSize(size, size) * symbolScale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(symbolScale);
    QPainter painter(&image);
    Symbols::paint(painter, name, QRect(0, 0, size, size), color, size);
    return image;
}

QFont sized(double size, QFont::Weight weight = QFont::Normal, Font::Design design = Font::Design::standard)
{
    return Font::k(size * Font::textScale(), weight, design);
}

void drawText(QPainter &painter, const QRectF &area, const QString &text, const QFont &font, const QColor &color,
              Qt::Alignment alignment = Qt::AlignLeft)
{
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, area.width());
    painter.drawText(area, int(alignment | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

} // namespace

ERDStyle ERDStyle::current()
{
    ERDStyle style{
        .base = Palette::base(),
        .elevated = Palette::elevated(),
        .line = Palette::line(),
        .accent = Palette::accent(),
        .onAccent = Palette::onAccent(),
        .text = Palette::text(),
        .secondary = Palette::secondary(),
        // Opaque, as edges lie on the base: a translucent line takes several times as long to draw.
        .faint = blended(Palette::base(), faded(Palette::secondary(), 0.25)),
        .key = Palette::warning(),
        .shadow = QColor(0, 0, 0, 46),
        .name = sized(12.5, QFont::DemiBold),
        .count = sized(10, QFont::Normal, Font::Design::monospaced),
        .column = sized(11.5),
        .keyColumn = sized(11.5, QFont::DemiBold),
        .type = sized(10, QFont::Normal, Font::Design::monospaced),
        .more = sized(10),
    };
    style.tableSymbol = symbolImage("tablecells", style.onAccent, scaled(11));
    style.keySymbol = symbolImage("key.fill", style.key, scaled(9));
    style.linkSymbol = symbolImage("link", style.accent, scaled(9));
    return style;
}

void ERDStyle::measure(const ERDModel &model)
{
    widths.clear();
    // Column names and types repeat from table to table: each is measured once.
    struct Measured
    {
        QFontMetricsF metrics;
        QHash<QString, double> known;

        double operator()(const QString &text)
        {
            const auto found = known.constFind(text);
            return found != known.cend() ? *found : *known.insert(text, metrics.horizontalAdvance(text));
        }
    };
    const QFontMetricsF nameMetrics(name), countMetrics(count);
    Measured columnWidth{QFontMetricsF(column), {}}, keyWidth{QFontMetricsF(keyColumn), {}},
        typeWidth{QFontMetricsF(type), {}};
    for (const TableInfo &table : model.tables) {
        double header = nameMetrics.horizontalAdvance(table.name) + tableSymbol.deviceIndependentSize().width()
                        + spacing + 2 * headerInset;
        if (table.estimatedRows && *table.estimatedRows > 0)
            header += countMetrics.horizontalAdvance(CompletionEngine::compact(*table.estimatedRows)) + spacing;
        double rows = 0;
        for (const ColumnInfo &column : table.columns | std::views::take(ERDLayout::maxRows)) {
            const double nameWidth = column.key == "PRI" ? keyWidth(column.name) : columnWidth(column.name);
            rows = std::max(rows, nameWidth + spacing + typeWidth(column.type));
        }
        rows += markerWidth + 2 * columnInset;
        widths.insert(table.name, std::clamp(std::ceil(std::max(header, rows)) + 1, cardWidth, 4 * cardWidth));
    }
}

double ERDStyle::width(const TableInfo &table) const
{
    return widths.value(table.name, cardWidth);
}

namespace ERDDrawing {

QHash<QString, QPointF> resolve(const ERDModel &model, const QHash<QString, QPointF> &explicitPositions,
                                const ERDStyle &style)
{
    const bool allExplicit = std::ranges::all_of(
        model.tables, [&](const TableInfo &table) { return explicitPositions.contains(table.name); });
    const QHash<QString, QPointF> automatic =
        allExplicit ? QHash<QString, QPointF>()
                    : ERDLayout::layout(model, [&](const TableInfo &table) { return style.width(table); });
    QHash<QString, QPointF> positions;
    positions.reserve(qsizetype(model.tables.size()));
    for (const TableInfo &table : model.tables) {
        const auto found = explicitPositions.find(table.name);
        positions.insert(table.name, found != explicitPositions.end() ? *found : automatic.value(table.name));
    }
    return positions;
}

QSizeF contentSize(const ERDModel &model, const QHash<QString, QPointF> &positions, const ERDStyle &style)
{
    QSizeF size(400, 300);
    for (const TableInfo &table : model.tables) {
        const auto found = positions.find(table.name);
        if (found == positions.end())
            continue;
        size.setWidth(std::max(size.width(), found->x() + style.width(table) + 40));
        size.setHeight(std::max(size.height(), found->y() + ERDLayout::height(table) + 40));
    }
    return size;
}

double cardHeight(const TableInfo &table)
{
    const auto count = qsizetype(table.columns.size());
    const qsizetype rows = std::min<qsizetype>(count, maxRows) + (count > maxRows ? 1 : 0);
    return headerHeight + 2 * listInset + double(rows) * rowHeight;
}

qsizetype rowOf(const TableInfo &table, const QString &column)
{
    const auto found = std::ranges::find(table.columns, column, &ColumnInfo::name);
    const auto index = found == table.columns.end() ? 0 : found - table.columns.begin();
    return std::min<qsizetype>(index, maxRows - 1);
}

double rowY(qsizetype row, double top)
{
    return top + headerHeight + double(row) * rowHeight + rowHeight / 2 + 4;
}

std::vector<EdgeEnds> edgeEnds(const ERDModel &model)
{
    QHash<QString, const TableInfo *> byName;
    for (const TableInfo &table : model.tables) {
        if (const QString key = table.name.toLower(); !byName.contains(key))
            byName.insert(key, &table);
    }
    std::vector<EdgeEnds> ends;
    ends.reserve(model.edges.size());
    for (const ERDModel::Edge &edge : model.edges) {
        EdgeEnds &end = ends.emplace_back(byName.value(edge.from.toLower()), byName.value(edge.to.toLower()));
        end.sourceRow = end.source ? rowOf(*end.source, edge.fromColumns.value(0)) : 0;
        end.targetRow = end.target ? rowOf(*end.target, edge.toColumns.value(0)) : 0;
    }
    return ends;
}

std::optional<EdgeGeometry> geometry(EdgeEnds ends, const QHash<QString, QPointF> &positions, const ERDStyle &style)
{
    const auto [source, target, sourceRow, targetRow] = ends;
    if (!source || !target)
        return std::nullopt;
    const auto from = positions.find(source->name), to = positions.find(target->name);
    if (from == positions.end() || to == positions.end())
        return std::nullopt;
    const QPointF a = *from, b = *to;
    EdgeGeometry shape{.source = source, .target = target};
    shape.y1 = rowY(sourceRow, a.y());
    shape.y2 = rowY(targetRow, b.y());
    const double sourceWidth = style.width(*source), targetWidth = style.width(*target);
    const bool rightward = a.x() + sourceWidth <= b.x();
    shape.x1 = rightward ? a.x() + sourceWidth : a.x();
    shape.d1 = rightward ? 1 : -1;
    const bool leftward = b.x() + targetWidth <= a.x();
    shape.x2 = leftward ? b.x() + targetWidth : b.x();
    shape.d2 = leftward ? 1 : -1;
    shape.c = std::max(std::abs(shape.x2 - shape.x1) * 0.5, 40.0);
    return shape;
}

QRectF EdgeGeometry::bounds() const
{
    return QRectF(QPointF(std::min(x1, x2) - c - 2, std::min(y1, y2) - 8),
                  QPointF(std::max(x1, x2) + c + 2, std::max(y1, y2) + 8));
}

bool EdgeGeometry::crosses(const QRectF &area) const
{
    if (!bounds().intersects(area))
        return false;
    // A long edge's box covers much that its curve doesn't. The curve is taken in pieces, each a curve of its own that
    // lies within the box of its control points, with room for the line's width and the end marks.
    constexpr int pieces = 16;
    const QPointF start(x1, y1), control1(x1 + c * d1, y1), control2(x2 + c * d2, y2), end(x2, y2);
    const auto at = [&](double t) {
        const double u = 1 - t;
        return u * u * u * start + 3 * u * u * t * control1 + 3 * u * t * t * control2 + t * t * t * end;
    };
    const auto slope = [&](double t) {
        const double u = 1 - t;
        return 3 * (u * u * (control1 - start) + 2 * u * t * (control2 - control1) + t * t * (end - control2));
    };
    constexpr double step = 1.0 / pieces;
    for (int piece = 0; piece < pieces; ++piece) {
        const double from = piece * step, to = from + step;
        const QPointF a = at(from), b = a + slope(from) * step / 3, d = at(to), c2 = d - slope(to) * step / 3;
        const QRectF box(QPointF(std::min({a.x(), b.x(), c2.x(), d.x()}), std::min({a.y(), b.y(), c2.y(), d.y()})),
                         QPointF(std::max({a.x(), b.x(), c2.x(), d.x()}), std::max({a.y(), b.y(), c2.y(), d.y()})));
        if (box.adjusted(-14, -8, 14, 8).intersects(area))
            return true;
    }
    return false;
}

namespace {

using Cubic = std::array<QPointF, 4>;

QRectF controlBox(const Cubic &cubic)
{
    const auto [left, right] = std::ranges::minmax(cubic | std::views::transform(&QPointF::x));
    const auto [top, bottom] = std::ranges::minmax(cubic | std::views::transform(&QPointF::y));
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

/// Adds the stretches of the cubic that pass through the area, halving it until a half lies wholly away from the
/// area or is at most twice its size. A curve lies within the box of its control points, so nothing in the area is
/// left out; halves that follow each other join in one stroke.
void addVisible(QPainterPath &path, const Cubic &cubic, const QRectF &area, int depth = 0)
{
    const QRectF box = controlBox(cubic);
    if (!box.intersects(area))
        return;
    if (depth == 24 || (box.width() <= 2 * area.width() && box.height() <= 2 * area.height())) {
        if (path.elementCount() == 0 || path.currentPosition() != cubic[0])
            path.moveTo(cubic[0]);
        path.cubicTo(cubic[1], cubic[2], cubic[3]);
        return;
    }
    const auto middle = [](QPointF a, QPointF b) { return (a + b) / 2; };
    const QPointF ab = middle(cubic[0], cubic[1]), bc = middle(cubic[1], cubic[2]), cd = middle(cubic[2], cubic[3]);
    const QPointF abc = middle(ab, bc), bcd = middle(bc, cd), split = middle(abc, bcd);
    addVisible(path, {cubic[0], ab, abc, split}, area, depth + 1);
    addVisible(path, {split, bcd, cd, cubic[3]}, area, depth + 1);
}

} // namespace

QPainterPath EdgeGeometry::curve(const QRectF &area) const
{
    const Cubic cubic{QPointF(x1, y1), QPointF(x1 + c * d1, y1), QPointF(x2 + c * d2, y2), QPointF(x2, y2)};
    QPainterPath path;
    if (!area.isValid()) {
        path.moveTo(cubic[0]);
        path.cubicTo(cubic[1], cubic[2], cubic[3]);
    } else {
        // Room for the width of the line.
        addVisible(path, cubic, area.adjusted(-4, -4, 4, 4));
    }
    return path;
}

EdgeShapes edgeShapes(const std::vector<EdgeEnds> &ends, const QHash<QString, QPointF> &positions,
                      const ERDStyle &style)
{
    EdgeShapes shapes;
    shapes.reserve(ends.size());
    for (const EdgeEnds &end : ends)
        shapes.push_back(geometry(end, positions, style));
    return shapes;
}

void drawEdges(QPainter &painter, const EdgeShapes &shapes, const TableInfo *hovered, const ERDStyle &style,
               const QRectF &visible)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    for (const std::optional<EdgeGeometry> &shape : shapes) {
        if (!shape || (visible.isValid() && !shape->crosses(visible)))
            continue;
        const auto [source, target, x1, y1, d1, x2, y2, d2, c] = *shape;
        const bool active = !hovered || hovered == source || hovered == target;
        const QColor color = active ? style.accent : style.faint;
        painter.setPen(QPen(color, hovered && active ? 2.0 : 1.4));
        painter.drawPath(shape->curve(visible));

        painter.setPen(QPen(color, 1.4));
        const QPointF foot(x1 + 12 * d1, y1);
        for (const double dy : {-6.0, 0.0, 6.0})
            painter.drawLine(foot, QPointF(x1, y1 + dy));
        painter.setPen(QPen(color, 1.6));
        painter.drawLine(QPointF(x2 + 8 * d2, y2 - 6), QPointF(x2 + 8 * d2, y2 + 6));
    }
    painter.restore();
}

void drawCard(QPainter &painter, const TableInfo &table, QPointF topLeft, bool emphasized, bool dimmed,
              const ERDStyle &style)
{
    const QRectF card(topLeft, QSizeF(style.width(table), cardHeight(table)));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(dimmed ? 0.35 : 1);

    // The shadow, in three soft rings that reach further for an emphasized card, then the surface with the content
    // clipped to it.
    const double reach = emphasized ? 8 : 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(faded(style.shadow, 0.3));
    for (const double ring : {reach, reach * 2 / 3, reach / 3}) {
        painter.drawRoundedRect(card.translated(0, 2).adjusted(-ring, -ring, ring, ring), 8 + ring, 8 + ring);
    }
    QPainterPath outline;
    outline.addRoundedRect(card, 8, 8);
    painter.fillPath(outline, style.elevated);
    painter.setClipPath(outline, Qt::IntersectClip);

    const QRectF header(card.topLeft(), QSizeF(card.width(), headerHeight));
    painter.fillRect(header, faded(style.accent, emphasized ? 1 : 0.75));
    const QRectF headerContent = header.adjusted(headerInset, 0, -headerInset, 0);
    const QSizeF symbolSize = style.tableSymbol.deviceIndependentSize();
    painter.drawImage(QRectF(QPointF(headerContent.left(), header.center().y() - symbolSize.height() / 2), symbolSize),
                      style.tableSymbol);
    double right = headerContent.right();
    if (table.estimatedRows && *table.estimatedRows > 0) {
        const QString count = CompletionEngine::compact(*table.estimatedRows);
        const double width = QFontMetricsF(style.count).horizontalAdvance(count);
        drawText(painter, QRectF(right - width, header.top(), width, headerHeight), count, style.count,
                 faded(style.onAccent, 0.75), Qt::AlignRight);
        right -= width + spacing;
    }
    const double nameLeft = headerContent.left() + symbolSize.width() + spacing;
    drawText(painter, QRectF(nameLeft, header.top(), right - nameLeft, headerHeight), table.name, style.name,
             style.onAccent);

    QSet<QString> keyed;
    for (const ForeignKey &key : table.foreignKeys) {
        for (const QString &column : key.columns)
            keyed.insert(column);
    }
    double y = header.bottom() + listInset;
    const double left = card.left() + columnInset, width = card.width() - 2 * columnInset;
    const auto shown = std::min<qsizetype>(qsizetype(table.columns.size()), ERDLayout::maxRows);
    for (qsizetype i = 0; i < shown; ++i) {
        const ColumnInfo &column = table.columns[size_t(i)];
        const bool isKey = column.key == "PRI";
        const QImage *marker = isKey ? &style.keySymbol : keyed.contains(column.name) ? &style.linkSymbol : nullptr;
        if (marker) {
            const QSizeF size = marker->deviceIndependentSize();
            painter.drawImage(
                QRectF(QPointF(left + (11 - size.width()) / 2, y + (rowHeight - size.height()) / 2), size), *marker);
        }
        // The card is measured to hold both; only a card at its widest shares out what it has.
        const QFont &nameFont = isKey ? style.keyColumn : style.column;
        const double room = width - markerWidth - spacing;
        const double nameWidth = QFontMetricsF(nameFont).horizontalAdvance(column.name);
        const double typeWidth =
            std::min(QFontMetricsF(style.type).horizontalAdvance(column.type), std::max(room * 0.45, room - nameWidth));
        drawText(painter, QRectF(left + width - typeWidth, y, typeWidth, rowHeight), column.type, style.type,
                 style.secondary, Qt::AlignRight);
        drawText(painter, QRectF(left + markerWidth, y, room - typeWidth, rowHeight), column.name, nameFont,
                 style.text);
        y += rowHeight;
    }
    if (std::ssize(table.columns) > ERDLayout::maxRows) {
        drawText(painter, QRectF(left, y, width, rowHeight),
                 "+ " + QString::number(std::ssize(table.columns) - ERDLayout::maxRows) + " more columns", style.more,
                 style.secondary);
    }

    painter.setClipping(false);
    const double border = emphasized ? 1.5 : 1;
    painter.setPen(QPen(emphasized ? style.accent : style.line, border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
    painter.restore();
}

void drawCardFace(QPainter &painter, const TableInfo &table, QPointF topLeft, const ERDStyle &style)
{
    const QRectF card(topLeft, QSizeF(style.width(table), cardHeight(table)));
    painter.save();
    painter.setPen(QPen(style.line, 0));
    painter.setBrush(style.elevated);
    painter.drawRect(card);
    painter.fillRect(QRectF(card.topLeft(), QSizeF(card.width(), headerHeight)), faded(style.accent, 0.75));
    painter.restore();
}

QSizeF imageSize(const ERDModel &model, const QHash<QString, QPointF> &positions, const ERDStyle &style)
{
    return contentSize(model, positions, style) + QSizeF(40, 40);
}

void drawImage(QPainter &painter, const ERDModel &model, const QHash<QString, QPointF> &positions,
               const ERDStyle &style)
{
    painter.fillRect(QRectF(QPointF(), imageSize(model, positions, style)), style.base);
    painter.save();
    painter.translate(20, 20);
    drawEdges(painter, edgeShapes(edgeEnds(model), positions, style), nullptr, style);
    for (const TableInfo &table : model.tables) {
        if (const auto found = positions.find(table.name); found != positions.end())
            drawCard(painter, table, *found, false, false, style);
    }
    painter.restore();
}

} // namespace ERDDrawing

} // namespace tovra
