#include "Tovra/Backups/Stat.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Kit/Symbols.h"

#include <QPainter>

namespace tovra {

namespace {

constexpr int symbolSize = 11;
constexpr int lineGap = 2;

} // namespace

Stat::Stat()
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void Stat::set(const UIText &title, const UIText &value, const QString &symbol, Ink tint)
{
    const bool resized = title != m_title || value != m_value;
    m_title = title;
    m_value = value;
    m_symbol = symbol;
    m_tint = std::move(tint);
    setAccessibleName(m_title + ": " + m_value);
    if (resized)
        updateGeometry();
    update();
}

QSize Stat::sizeHint() const
{
    const QFontMetrics caption(Font::kStyle(TextStyle::caption));
    const QFontMetrics value(Font::kStyle(TextStyle::callout, QFont::Medium));
    const int titleWidth = scaled(symbolSize) + 4 + caption.horizontalAdvance(m_title);
    return {std::max(titleWidth, value.horizontalAdvance(m_value)) + 1,
            caption.height() + scaled(lineGap) + value.height()};
}

void Stat::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QFont captionFont = Font::kStyle(TextStyle::caption);
    const int titleHeight = QFontMetrics(captionFont).height();
    const int side = scaled(symbolSize);
    const QColor tint = m_tint();
    Symbols::paint(painter, m_symbol, {0, 0, side, titleHeight}, tint, side);
    Painting::text(painter, {side + 4, 0, width() - side - 4, titleHeight}, m_title, captionFont, tint);
    Painting::text(painter, {0, titleHeight + scaled(lineGap), width(), height() - titleHeight - scaled(lineGap)},
                   m_value, Font::kStyle(TextStyle::callout, QFont::Medium), Palette::text());
}

} // namespace tovra
