#pragma once

#include <QFont>
#include <QRawFont>

#include <array>

class QPainter;

namespace tovra {

/// Measures and draws the text of cells. Plain ASCII, which most cells are, skips text shaping: that is several
/// times faster, and keeps a code font from joining "!=" or "--" in someone's data into one sign.
class CellFont
{
public:
    explicit CellFont(const QFont &font = {});

    const QFont &font() const { return m_font; }
    int width(const QString &text) const;
    /// One line, centred vertically and cut short with "…". Returns the width it took.
    int draw(QPainter &painter, const QRect &area, const QString &text, const QColor &color) const;

private:
    struct Glyph
    {
        quint32 index = 0;
        double advance = 0;
    };

    /// Null for a character that needs shaping.
    const Glyph *glyph(QChar character) const;

    QFont m_font;
    QRawFont m_raw;
    std::array<Glyph, 127> m_ascii;
    Glyph m_ellipsis;
    double m_capHeight;
};

} // namespace tovra
