#pragma once

#include <QColor>
#include <QTextLayout>

#include <vector>

class QPainter;

namespace tovra {

/// A stretch of a line, from its start, and the colour it shows in.
struct ColorRun
{
    int start = 0;
    int length = 0;
    QColor color;

    bool operator==(const ColorRun &) const = default;
};
/// In order, none overlapping another.
using ColorRuns = std::vector<ColorRun>;

/// Draws the rows of the layout of the text that lie within the clip, at the origin, each character in the colour of
/// its run and the rest in the painter's pen: as the layout would draw them with those colours as its formats. The
/// layout has none, so that a line's new colours lay none of it out, and its glyphs are drawn a colour at a time.
/// The text is that of the layout, which a line's layout in a document doesn't hold.
void drawColored(QPainter &painter, const QTextLayout &layout, QStringView text, QPointF origin, const ColorRuns &runs,
                 QRectF clip);

} // namespace tovra
