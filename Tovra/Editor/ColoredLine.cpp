#include "Tovra/Editor/ColoredLine.h"

#include <QGlyphRun>
#include <QPainter>

#include <algorithm>

namespace tovra {

namespace {

/// Draws a row of the layout of the text at the origin with each character in the colour of its run and the rest in
/// the painter's pen, as the layout would with those colours as its formats.
void drawRow(QPainter &painter, const QTextLine &row, QStringView line, QPointF origin, const ColorRuns &runs)
{
    const int start = row.textStart(), end = start + row.textLength();
    auto run = std::ranges::find_if(runs, [start](const ColorRun &each) { return each.start + each.length > start; });
    if (run == runs.end() || run->start >= end)
        return row.draw(&painter, origin);
    // The row's stretches of one colour, each from where it starts.
    const QColor plain = painter.pen().color();
    std::vector<std::pair<int, QColor>> stretches;
    int at = start;
    for (; run != runs.end() && run->start < end; ++run) {
        const int from = std::max(run->start, start);
        if (from > at)
            stretches.emplace_back(at, plain);
        stretches.emplace_back(from, run->color);
        at = std::min(run->start + run->length, end);
    }
    if (at < end)
        stretches.emplace_back(at, plain);
    const auto drawStretches = [&] {
        for (size_t i = 0; i < stretches.size(); ++i) {
            const int from = stretches[i].first, to = i + 1 < stretches.size() ? stretches[i + 1].first : end;
            painter.setPen(stretches[i].second);
            for (const QGlyphRun &glyphs : row.glyphRuns(from, to - from))
                painter.drawGlyphRun(origin, glyphs);
        }
        painter.setPen(plain);
    };
    // Where a row of one font has a glyph for each of its characters but its tabs and the white space it ends in,
    // from left to right, each glyph is its character's. Any other row is drawn a stretch at a time.
    const QList<QGlyphRun> glyphRuns = row.glyphRuns();
    if (glyphRuns.size() != 1)
        return drawStretches();
    QStringView text = line.sliced(start, end - start);
    const qsizetype glyphCount = glyphRuns[0].glyphIndexes().size();
    qsizetype drawn = text.size() - text.count(u'\t');
    for (; drawn > glyphCount && !text.isEmpty() && text.back().isSpace(); text.chop(1))
        drawn -= text.back() != u'\t';
    if (drawn != glyphCount)
        return drawStretches();
    const QGlyphRun &glyphs = glyphRuns[0];
    const QList<quint32> indexes = glyphs.glyphIndexes();
    const QList<QPointF> positions = glyphs.positions();
    if (std::ranges::adjacent_find(positions, [](QPointF a, QPointF b) { return b.x() <= a.x(); }) != positions.end())
        return drawStretches();
    // The glyphs of each colour are drawn at once.
    struct OfAColor
    {
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    std::vector<OfAColor> colors;
    size_t stretch = 0;
    qsizetype glyph = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\t')
            continue;
        while (stretch + 1 < stretches.size() && stretches[stretch + 1].first <= start + i)
            ++stretch;
        const QColor &color = stretches[stretch].second;
        auto same = std::ranges::find(colors, color, &OfAColor::color);
        if (same == colors.end())
            same = colors.insert(colors.end(), {color, {}, {}});
        same->glyphs.append(indexes[glyph]);
        same->positions.append(positions[glyph]);
        ++glyph;
    }
    for (const OfAColor &each : colors) {
        QGlyphRun part = glyphs;
        part.setGlyphIndexes(each.glyphs);
        part.setPositions(each.positions);
        painter.setPen(each.color);
        painter.drawGlyphRun(origin, part);
    }
    painter.setPen(plain);
}

} // namespace

void drawColored(QPainter &painter, const QTextLayout &layout, QStringView text, QPointF origin, const ColorRuns &runs,
                 QRectF clip)
{
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine row = layout.lineAt(i);
        if (const QRectF area = row.rect().translated(origin);
            area.bottom() >= clip.top() && area.top() <= clip.bottom())
            drawRow(painter, row, text, origin, runs);
    }
}

} // namespace tovra
