#pragma once

#include "TovraCore/Schema/ERDModel.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPointF>

class QPainter;
class QPainterPath;

namespace tovra {

/// The colours, fonts and symbols of a diagram, taken from the theme on the main thread so that a drawing can be
/// made on any thread.
struct ERDStyle
{
    QColor base, elevated, line, accent, onAccent, text, secondary, faint, key, shadow;
    QFont name, count, column, keyColumn, type, more;
    QImage tableSymbol, keySymbol, linkSymbol;
    /// Each card's width in these fonts, by table name, as `measure` found it.
    QHash<QString, double> widths;

    /// Main thread only. Nothing measured yet.
    static ERDStyle current();
    /// Measures the cards of the model's tables, in place of those measured before.
    void measure(const ERDModel &model);
    /// As wide as the card's name, count, column names and types need, with `ERDLayout::cardWidth` the narrowest
    /// and four times that the widest; a table not measured gets the narrowest.
    double width(const TableInfo &table) const;
};

/// How diagrams are drawn, the same on screen and in an exported image. Positions are the top left corners of the
/// cards, in unscaled diagram units. Pure, and safe on any thread.
namespace ERDDrawing {

/// Each table's explicit position, else its automatic one for the style's card widths, else (0, 0).
QHash<QString, QPointF> resolve(const ERDModel &model, const QHash<QString, QPointF> &explicitPositions,
                                const ERDStyle &style);
/// What the cards take, with a margin of 40 beyond the rightmost and the lowest; at least 400 × 300.
QSizeF contentSize(const ERDModel &model, const QHash<QString, QPointF> &positions, const ERDStyle &style);
/// The height that a card is drawn with.
double cardHeight(const TableInfo &table);
/// The row of a card where an edge meets it for the column: the column's, or the first for a column not shown.
qsizetype rowOf(const TableInfo &table, const QString &column);
/// Where an edge meets a card at that row: the row's middle.
double rowY(qsizetype row, double top);

/// Where an edge runs: from (x1, y1) leaving in direction d1 to (x2, y2) entering from d2, bulging by c.
struct EdgeGeometry
{
    const TableInfo *source, *target;
    double x1, y1, d1, x2, y2, d2, c;

    /// What its curve and end marks cover.
    QRectF bounds() const;
    /// Whether its curve or end marks pass through the area.
    bool crosses(const QRectF &area) const;
    /// The curve, or with an area only the stretches of it that pass through the area, none of them much larger
    /// than the area: a curve many screens long then costs no more to stroke than its part on screen.
    QPainterPath curve(const QRectF &area = {}) const;
};

/// The tables that an edge joins, null where no table has the name, and the rows of their cards that it meets.
struct EdgeEnds
{
    const TableInfo *source = nullptr, *target = nullptr;
    qsizetype sourceRow = 0, targetRow = 0;
};

/// Where each of the model's edges ends, in the order of its edges: the first table whose name matches in any
/// letter case. Found once for a model, since each drawing of thousands of edges would otherwise look them up.
std::vector<EdgeEnds> edgeEnds(const ERDModel &model);

/// Nothing when an end of the edge has no table or no position.
std::optional<EdgeGeometry> geometry(EdgeEnds ends, const QHash<QString, QPointF> &positions, const ERDStyle &style);

using EdgeShapes = std::vector<std::optional<EdgeGeometry>>;
/// `geometry` of each of the edges, in their order.
EdgeShapes edgeShapes(const std::vector<EdgeEnds> &ends, const QHash<QString, QPointF> &positions,
                      const ERDStyle &style);

/// Every edge that has a shape. With a hovered table its own edges stand out and the others fade. Edges that lie
/// wholly outside `visible`, when one is given, are skipped.
void drawEdges(QPainter &painter, const EdgeShapes &shapes, const TableInfo *hovered, const ERDStyle &style,
               const QRectF &visible = {});
void drawCard(QPainter &painter, const TableInfo &table, QPointF topLeft, bool emphasized, bool dimmed,
              const ERDStyle &style);
/// The card's surface and header, without its shadow, border or text: what shows of a card for the moment until it
/// is drawn. It costs next to nothing.
void drawCardFace(QPainter &painter, const TableInfo &table, QPointF topLeft, const ERDStyle &style);

/// The whole diagram with a margin of 20, on the base colour: what an export writes.
QSizeF imageSize(const ERDModel &model, const QHash<QString, QPointF> &positions, const ERDStyle &style);
void drawImage(QPainter &painter, const ERDModel &model, const QHash<QString, QPointF> &positions,
               const ERDStyle &style);

} // namespace ERDDrawing

} // namespace tovra
