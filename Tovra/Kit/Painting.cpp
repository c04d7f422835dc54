#include "Tovra/Kit/Painting.h"

#include <QCache>
#include <QGuiApplication>
#include <QImage>
#include <QStaticText>
#include <QWidget>

#include <deque>

namespace tovra {

namespace {

void drawRounded(QPainter &painter, const QRectF &area, double radius, const QPen &pen, const QBrush &brush)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.drawRoundedRect(area, radius, radius);
    painter.restore();
}

QFont pillFont()
{
    return Font::kStyle(TextStyle::caption, QFont::DemiBold);
}

constexpr int pillPadding = 6;
constexpr int pillGap = 3;

/// A box of twice `side` on each side, fill and outline, drawn once for each radius and pair of colours, and kept with
/// the few last ones: its quarters are a larger box's corners.
const QImage &cornerTiles(int side, double radius, const QColor &fill, const QColor &outline)
{
    struct Drawn
    {
        double radius;
        QRgba64 fill, outline;
        QImage image;
    };
    thread_local std::deque<Drawn> kept;
    auto found = std::ranges::find_if(kept, [&](const Drawn &drawn) {
        return drawn.radius == radius && drawn.fill == fill.rgba64() && drawn.outline == outline.rgba64();
    });
    if (found == kept.end()) {
        QImage image(2 * side, 2 * side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter into(&image);
        Painting::fillRounded(into, image.rect(), radius, fill);
        Painting::strokeRounded(into, image.rect(), radius, outline);
        into.end();
        if (kept.size() == 16)
            kept.pop_back();
        kept.push_front({radius, fill.rgba64(), outline.rgba64(), std::move(image)});
        found = kept.begin();
    }
    return found->image;
}

/// Draws a box that lies on whole pixels of the device as straight runs and four corners drawn before, which looks as
/// the outlined path does (give or take one step of a colour where the two blend) at a small part of its cost: the
/// outline of a card that fills a page takes milliseconds. Returns false, having drawn nothing, for any other box.
bool boxInPieces(QPainter &painter, const QRectF &area, double radius, const QColor &fill, const QColor &outline)
{
    const QTransform device = painter.deviceTransform();
    const QRect box = area.toRect();
    const int side = int(std::ceil(radius)) + 1;
    const bool onPixels = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx())
                          && device.dy() == std::round(device.dy()) && QRectF(box) == area;
    if (!onPixels || box.width() < 2 * side || box.height() < 2 * side || painter.opacity() != 1
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QImage &corners = cornerTiles(side, radius, fill, outline);
    const int left = box.x(), top = box.y(), right = box.x() + box.width() - side,
              bottom = box.y() + box.height() - side, across = box.width() - 2 * side, down = box.height() - 2 * side;
    painter.fillRect(left + side, top, across, box.height(), fill);
    painter.fillRect(left, top + side, side, down, fill);
    painter.fillRect(right, top + side, side, down, fill);
    painter.fillRect(left + side, top, across, 1, outline);
    painter.fillRect(left + side, box.bottom(), across, 1, outline);
    painter.fillRect(left, top + side, 1, down, outline);
    painter.fillRect(box.right(), top + side, 1, down, outline);
    painter.drawImage(QPoint(left, top), corners, QRect(0, 0, side, side));
    painter.drawImage(QPoint(right, top), corners, QRect(side, 0, side, side));
    painter.drawImage(QPoint(left, bottom), corners, QRect(0, side, side, side));
    painter.drawImage(QPoint(right, bottom), corners, QRect(side, side, side, side));
    return true;
}

} // namespace

void Painting::fillRounded(QPainter &painter, const QRectF &area, double radius, const QColor &color)
{
    drawRounded(painter, area, radius, Qt::NoPen, color);
}

void Painting::strokeRounded(QPainter &painter, const QRectF &area, double radius, const QColor &color, double width)
{
    const double inset = width / 2;
    drawRounded(painter, area.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset), QPen(color, width),
                Qt::NoBrush);
}

void Painting::box(QPainter &painter, const QRectF &area, double radius, const QColor &fill, const QColor &outline)
{
    if (boxInPieces(painter, area, radius, fill, outline))
        return;
    fillRounded(painter, area, radius, fill);
    strokeRounded(painter, area, radius, outline);
}

void Painting::shadow(QPainter &painter, const QRectF &area, double radius, int spread)
{
    // Its many soft rings take a while, and what lies behind a sheet paints again often: so the shadow of a size is
    // drawn once, and kept with the few last ones.
    struct Drawn
    {
        QString key;
        QImage image;
    };
    static std::deque<Drawn> kept;
    const double darkest = Palette::isDarkNow() ? 0.4 : 0.16;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF cast = QRectF(QPointF(), area.size()).translated(0, spread / 4.0).adjusted(0, 0, 0, -spread / 8.0);
    const QRectF bounds = cast.adjusted(-spread - 1, -spread - 1, spread + 1, spread + 1);
    const QString key = QString("%1 %2 %3 %4 %5 %6")
                            .arg(area.width())
                            .arg(area.height())
                            .arg(radius)
                            .arg(spread)
                            .arg(darkest)
                            .arg(ratio);
    auto found = std::ranges::find(kept, key, &Drawn::key);
    if (found == kept.end()) {
        QImage image((bounds.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter into(&image);
        into.translate(-bounds.topLeft());
        fillRounded(into, cast, radius, faded(Qt::black, darkest));
        for (int step = 1; step <= spread; ++step) {
            const double strength = std::pow(1 - double(step) / (spread + 1), 3);
            strokeRounded(into, cast.adjusted(-step, -step, step, step), radius + step,
                          faded(Qt::black, darkest * strength));
        }
        into.end();
        if (kept.size() == 4)
            kept.pop_back();
        kept.push_front({key, std::move(image)});
        found = kept.begin();
    }
    painter.drawImage(area.topLeft() + bounds.topLeft(), found->image);
}

void Painting::focusRing(QPainter &painter, const QRectF &area, double radius)
{
    strokeRounded(painter, area, radius, Palette::accent(), 2);
}

void Painting::focusRingInside(QPainter &painter, const QRectF &face, double radius, const QColor &ink)
{
    constexpr double inset = 2.5;
    strokeRounded(painter, face.adjusted(inset, inset, -inset, -inset), std::max(1.0, radius - inset), ink, 1.5);
}

void Painting::focusAroundText(QPainter &painter, const QRect &text, const QRect &bounds)
{
    focusRing(painter, text.adjusted(-4, -2, 4, 2).intersected(bounds), Metrics::controlRadius);
}

void Painting::well(QPainter &painter, const QRectF &area)
{
    box(painter, area, Metrics::wellRadius, Palette::isDarkNow() ? Palette::field() : Palette::panel(),
        Palette::line());
}

void Painting::fieldFrame(QPainter &painter, const QRectF &area, bool focused, bool enabled)
{
    box(painter, area, Metrics::controlRadius, enabled ? Palette::field() : Palette::hover(),
        enabled ? Palette::border() : Palette::line());
    if (focused)
        focusRing(painter, area, Metrics::controlRadius);
}

namespace {

/// A line of text as it is drawn in a width, shaped once. Lists and labels draw the same few texts over and over,
/// and shaping them again each time is most of what drawing them costs.
struct ShapedLine
{
    struct Key
    {
        QString text;
        QFont font;
        int width;

        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.text, key.font, key.width); }
    };

    QStaticText shown;
    qreal width; ///< as it is drawn
    int advance; ///< as the font's metrics measure it
    qreal ascent, height;

    static const ShapedLine &of(const QString &text, const QFont &font, int width)
    {
        static QCache<Key, ShapedLine> known(4000);
        Key key{text, font, width};
        if (const ShapedLine *line = known.object(key))
            return *line;
        auto *line = new ShapedLine;
        const QFontMetrics metrics(font);
        // No character is narrower than two pixels, so the rest of a long text need not be measured.
        const QString start = text.left(width / 2 + 2).replace('\n', ' ').replace('\t', ' ');
        const QString shown =
            metrics.horizontalAdvance(start) <= width ? start : metrics.elidedText(start, Qt::ElideRight, width);
        line->advance = metrics.horizontalAdvance(shown);
        line->shown.setTextFormat(Qt::PlainText);
        line->shown.setPerformanceHint(QStaticText::AggressiveCaching);
        line->shown.setText(shown);
        line->shown.prepare({}, font);
        const QFontMetricsF exact(font);
        line->width = exact.horizontalAdvance(shown);
        line->ascent = exact.ascent();
        line->height = exact.ascent() + exact.descent();
        known.insert(std::move(key), line);
        return *line;
    }
};

} // namespace

int Painting::text(QPainter &painter, const QRect &area, const QString &text, const QFont &font, const QColor &color,
                   Qt::Alignment alignment)
{
    if (text.isEmpty() || area.width() <= 0)
        return 0;
    const ShapedLine &line = ShapedLine::of(text, font, area.width());
    const qreal x = alignment & Qt::AlignHCenter ? (area.width() - line.width) / 2
                    : alignment & Qt::AlignRight ? area.width() - line.width
                                                 : 0;
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawStaticText(QPointF(area.x() + x, area.y() + (area.height() - line.height) / 2), line.shown);
    painter.restore();
    return line.advance;
}

bool Painting::isLeftToRight(const QString &text)
{
    return std::ranges::none_of(text, [](QChar c) {
        const QChar::Direction direction = c.direction();
        return direction == QChar::DirR || direction == QChar::DirAL
               || (direction >= QChar::DirLRE && direction <= QChar::DirPDI);
    });
}

bool Painting::oneLine(QPainter &painter, const QRect &area, int flags, const QString &text)
{
    constexpr int unlike = Qt::TextWordWrap | Qt::TextWrapAnywhere | Qt::TextExpandTabs | Qt::TextJustificationForced
                           | Qt::TextIncludeTrailingSpaces | Qt::TextForceRightToLeft;
    if ((flags & unlike) || painter.layoutDirection() == Qt::RightToLeft || text.contains(u'&')
        || std::ranges::any_of(text, [](QChar c) { return c < u' ' || c == QChar::LineSeparator; })
        || !isLeftToRight(text))
        return false;
    if (text.isEmpty())
        return true;
    const ShapedLine &line = ShapedLine::of(text, painter.font(), std::numeric_limits<int>::max() / 4);
    const qreal x = flags & Qt::AlignHCenter ? (area.width() - line.width) / 2
                    : flags & Qt::AlignRight ? area.width() - line.width
                                             : 0;
    const qreal y = flags & Qt::AlignVCenter  ? (area.height() - line.height) / 2
                    : flags & Qt::AlignBottom ? area.height() - line.height
                                              : 0;
    const bool clips = !(flags & Qt::TextDontClip) && (line.width > area.width() || line.height > area.height());
    if (clips) {
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
    }
    painter.drawStaticText(QPointF(area.x() + x, area.y() + y), line.shown);
    if (clips)
        painter.restore();
    return true;
}

int Painting::textWidth(const QString &text, const QFont &font)
{
    static QCache<ShapedLine::Key, int> known(4000);
    ShapedLine::Key key{text, font, -1};
    if (const int *width = known.object(key))
        return *width;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    known.insert(std::move(key), new int(width));
    return width;
}

void Painting::pill(QPainter &painter, const QRect &area, const QString &text, const QColor &color,
                    const QString &symbol)
{
    fillRounded(painter, area, 5, faded(color, Palette::isDarkNow() ? 0.17 : 0.12));
    QRect content = area.adjusted(pillPadding, 0, -pillPadding, 0);
    if (!symbol.isEmpty()) {
        Symbols::paint(painter, symbol, {content.x(), area.y(), scaled(10), area.height()}, color, scaled(10));
        content.setLeft(content.left() + scaled(10) + pillGap);
    }
    Painting::text(painter, content, text, pillFont(), color, Qt::AlignHCenter);
}

QSize Painting::pillSize(const QString &text, const QString &symbol)
{
    const int symbolWidth = symbol.isEmpty() ? 0 : scaled(10) + (text.isEmpty() ? 0 : pillGap);
    return {textWidth(text, pillFont()) + symbolWidth + 2 * pillPadding, scaled(18)};
}

bool Painting::showsFocus(const QWidget &widget)
{
    return widget.hasFocus() && widget.window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void Painting::cutCorners(QWidget &window, int radius)
{
    if (QGuiApplication::platformName() != "xcb")
        return;
    QRegion shape(window.rect().adjusted(0, radius, 0, -radius));
    for (int row = 0; row < radius; ++row) {
        const double rise = radius - row - 0.25;
        const int inset = int(std::ceil(radius - std::sqrt(radius * radius - rise * rise) - 0.25));
        for (const int top : {row, window.height() - 1 - row})
            shape += QRect(inset, top, window.width() - 2 * inset, 1);
    }
    window.setMask(shape);
}

} // namespace tovra
