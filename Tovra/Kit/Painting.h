#pragma once

#include "Tovra/Kit/Symbols.h"
#include "Tovra/Kit/Theme.h"

#include <QPainter>

/// The strokes that painted widgets and delegates share. Each leaves the painter's state as it found it.
namespace tovra::Painting {

void fillRounded(QPainter &painter, const QRectF &area, double radius, const QColor &color);
/// The outline lies inside `area`.
void strokeRounded(QPainter &painter, const QRectF &area, double radius, const QColor &color, double width = 1);
/// A fill with an outline.
void box(QPainter &painter, const QRectF &area, double radius, const QColor &fill, const QColor &outline);
/// A soft shadow around and below `area`.
void shadow(QPainter &painter, const QRectF &area, double radius, int spread);
/// The outline of whatever has the keyboard focus.
void focusRing(QPainter &painter, const QRectF &area, double radius);
/// The focus of a face filled with colour (a primary or red button, a ticked box), where the accent would not show:
/// a ring in `ink`, the colour of what is drawn on the face, just inside its edge.
void focusRingInside(QPainter &painter, const QRectF &face, double radius, const QColor &ink);
/// The focus of a check box's or switch's title: a ring around it, a little larger than the text.
void focusAroundText(QPainter &painter, const QRect &text, const QRect &bounds);
/// A sunken, outlined area.
void well(QPainter &painter, const QRectF &area);
/// The background and outline of a text field.
void fieldFrame(QPainter &painter, const QRectF &area, bool focused, bool enabled);

/// One line of plain text, centred vertically and cut short with "…". Returns the width it took.
int text(QPainter &painter, const QRect &area, const QString &text, const QFont &font, const QColor &color,
         Qt::Alignment alignment = Qt::AlignLeft);
int textWidth(const QString &text, const QFont &font);
/// Draws a text as `QPainter::drawText(area, flags, text)` would, in the painter's font and pen, from text shaped
/// before. Returns false, having drawn nothing, for what it doesn't imitate: wrapping, mnemonics, several lines,
/// tabs, and writing from right to left.
bool oneLine(QPainter &painter, const QRect &area, int flags, const QString &text);
/// Whether nothing in the text is written from right to left, nor embedded so.
bool isLeftToRight(const QString &text);

/// A short text, and perhaps a symbol, on a wash of `color`.
void pill(QPainter &painter, const QRect &area, const QString &text, const QColor &color, const QString &symbol = {});
QSize pillSize(const QString &text, const QString &symbol = {});

/// Whether the widget has the focus and got it from the keyboard. Only then does it show a focus ring.
bool showsFocus(const QWidget &widget);

/// Shapes a window that paints round corners. An X11 desktop that cannot blend windows would show them black.
void cutCorners(QWidget &window, int radius);

} // namespace tovra::Painting
