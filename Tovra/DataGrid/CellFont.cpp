#include "Tovra/DataGrid/CellFont.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>

namespace tovra {

namespace {

constexpr QChar ellipsis = u'…';

} // namespace

CellFont::CellFont(const QFont &font)
    : m_font(font), m_raw(QRawFont::fromFont(font)), m_capHeight(QFontMetricsF(font).capHeight())
{
    const auto lookUp = [this](QChar character) {
        const QList<quint32> indexes = m_raw.glyphIndexesForString(character);
        return indexes.isEmpty() ? Glyph() : Glyph{indexes[0], m_raw.advancesForGlyphIndexes(indexes)[0].x()};
    };
    for (char16_t code = u' '; code < m_ascii.size(); ++code)
        m_ascii[code] = lookUp(code);
    m_ascii['\t'] = m_ascii['\r'] = m_ascii[' '];
    m_ellipsis = lookUp(ellipsis);
}

const CellFont::Glyph *CellFont::glyph(QChar character) const
{
    if (character != ellipsis && character.unicode() >= m_ascii.size())
        return nullptr;
    const Glyph &found = character == ellipsis ? m_ellipsis : m_ascii[character.unicode()];
    return found.index ? &found : nullptr;
}

int CellFont::width(const QString &text) const
{
    double width = 0;
    for (const QChar character : text) {
        const Glyph *next = glyph(character);
        if (!next)
            return QFontMetrics(m_font).horizontalAdvance(text);
        width += next->advance;
    }
    return int(std::ceil(width));
}

int CellFont::draw(QPainter &painter, const QRect &area, const QString &text, const QColor &color) const
{
    const QPointF origin(area.x(), area.y() + std::round((area.height() + m_capHeight) / 2));
    painter.setPen(color);

    QVarLengthArray<quint32, 128> indexes;
    QVarLengthArray<QPointF, 128> positions;
    double width = 0;
    for (const QChar character : text) {
        const Glyph *next = glyph(character);
        if (!next) {
            const QFontMetrics metrics(m_font);
            const QString line = metrics.elidedText(text.left(area.width() / 2), Qt::ElideRight, area.width());
            painter.setFont(m_font);
            painter.drawText(origin, line);
            return metrics.horizontalAdvance(line);
        }
        if (width + next->advance > area.width()) {
            if (!indexes.isEmpty())
                indexes.back() = m_ellipsis.index;
            break;
        }
        indexes.append(next->index);
        positions.append({width, 0});
        width += next->advance;
    }
    if (!indexes.isEmpty()) {
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setRawData(indexes.data(), positions.data(), int(indexes.size()));
        painter.drawGlyphRun(origin, run);
    }
    return int(width);
}

} // namespace tovra
