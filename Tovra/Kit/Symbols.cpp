#include "Tovra/Kit/Symbols.h"

#include "Tovra/Kit/Theme.h"

#include <QIconEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace tovra {

namespace {

Q_LOGGING_CATEGORY(symbolLog, "tovra.symbols")

constexpr std::pair<const char *, const char *> drawings[] = {
#include "SymbolTable.inc"
};

QByteArray drawingOf(const QString &name)
{
    for (const auto &[symbol, drawing] : drawings) {
        if (name == QLatin1String(symbol))
            return drawing;
    }
    qCWarning(symbolLog) << "symbols.txt has no line for" << name;
    return drawingOf("circle");
}

/// An invalid `color` keeps the drawing's own colours.
QPixmap rendered(const QString &name, int pixels, const QColor &color)
{
    const QString key = name + ':' + QString::number(pixels) + ':' + QString::number(color.rgba(), 16);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;

    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QSvgRenderer(drawingOf(name).replace("currentColor", "#000")).render(&painter);
    if (color.isValid()) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    painter.end();

    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

class SymbolEngine : public QIconEngine
{
public:
    SymbolEngine(QString name, Ink ink) : m_name(std::move(name)), m_ink(std::move(ink)) {}

    QIconEngine *clone() const override { return new SymbolEngine(m_name, m_ink); }

    void paint(QPainter *painter, const QRect &area, QIcon::Mode mode, QIcon::State) override
    {
        Symbols::paint(*painter, m_name, area, color(mode), std::min(area.width(), area.height()));
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        return size.isEmpty() ? QPixmap() : rendered(m_name, std::min(size.width(), size.height()), color(mode));
    }

private:
    QColor color(QIcon::Mode mode) const
    {
        if (!m_ink)
            return {};
        return mode == QIcon::Disabled ? faded(m_ink(), 0.45) : m_ink();
    }

    QString m_name;
    Ink m_ink;
};

} // namespace

void Symbols::paint(QPainter &painter, const QString &name, const QRect &area, const QColor &color, int size)
{
    if (name.isEmpty())
        return;
    if (size <= 0)
        size = Metrics::symbolSize();
    const QRect target(area.x() + (area.width() - size) / 2, area.y() + (area.height() - size) / 2, size, size);
    const double density = std::hypot(painter.deviceTransform().m11(), painter.deviceTransform().m12());
    painter.drawPixmap(target, rendered(name, std::max(1, qRound(size * density)), color));
}

QIcon Symbols::icon(const QString &name, Ink ink)
{
    return name.isEmpty() ? QIcon() : QIcon(new SymbolEngine(name, std::move(ink)));
}

QIcon Symbols::appIcon()
{
    return icon("app", {});
}

} // namespace tovra
