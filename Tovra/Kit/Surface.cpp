#include "Tovra/Kit/Surface.h"

#include "Tovra/Kit/Painting.h"

#include <QResizeEvent>

namespace tovra {

Surface::Surface(Level level, QWidget *parent) : QWidget(parent), m_level(level)
{
    setAttribute(Qt::WA_OpaquePaintEvent, level == Level::base || level == Level::panel);
}

void Surface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    switch (m_level) {
    case Level::base:
        return painter.fillRect(rect(), Palette::base());
    case Level::panel:
        return painter.fillRect(rect(), Palette::panel());
    case Level::card:
        return Painting::box(painter, rect(), Metrics::cardRadius, Palette::elevated(), Palette::line());
    case Level::well:
        return Painting::well(painter, rect());
    }
}

void Surface::keepsWhatItHolds()
{
    setAttribute(Qt::WA_StaticContents);
}

void Surface::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Within its edges a surface is one colour; a rounded one draws again the edges and corners that moved.
    if (!testAttribute(Qt::WA_StaticContents) || m_level == Level::base || m_level == Level::panel)
        return;
    constexpr int edge = std::max(Metrics::cardRadius, Metrics::wellRadius) + 2;
    const QSize before = event->oldSize(), now = event->size();
    if (before.height() != now.height()) {
        for (const int bottom : {before.height(), now.height()})
            update(0, bottom - edge, width(), edge);
    }
    if (before.width() != now.width()) {
        for (const int right : {before.width(), now.width()})
            update(right - edge, 0, edge, height());
    }
}

Hairline::Hairline(Qt::Orientation orientation, int length)
{
    const bool horizontal = orientation == Qt::Horizontal;
    if (length > 0)
        setFixedSize(horizontal ? QSize(length, 1) : QSize(1, length));
    else if (horizontal)
        setFixedHeight(1);
    else
        setFixedWidth(1);
}

void Hairline::paintEvent(QPaintEvent *)
{
    // The bare window is darker than the panels on either side, which would swallow the line.
    QPainter(this).fillRect(rect(), faded(Palette::line(), Palette::isDarkNow() ? 1.3 : 1.15));
}

Splitter::Splitter(Qt::Orientation orientation, std::initializer_list<QWidget *> panes) : QSplitter(orientation)
{
    setChildrenCollapsible(false);
    for (QWidget *pane : panes)
        addWidget(pane);
}

ScrollArea::ScrollArea(QWidget *content)
{
    setFrameShape(NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(content);
    content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

ScrollArea *ScrollArea::readableByKeys()
{
    m_readable = true;
    setFocusPolicy(Qt::StrongFocus);
    // Room around the text for the focus ring.
    setViewportMargins(3, 3, 3, 3);
    return this;
}

bool ScrollArea::event(QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    if (event->type() != QEvent::Paint || !m_readable)
        return QScrollArea::event(event);
    if (Painting::showsFocus(*this)) {
        QPainter painter(this);
        Painting::focusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1), Metrics::controlRadius);
    }
    return true;
}

} // namespace tovra
