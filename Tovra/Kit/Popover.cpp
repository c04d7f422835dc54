#include "Tovra/Kit/Popover.h"

#include <QEvent>

namespace tovra {

Popover::Popover(QWidget *anchor, int width, Qt::Edge edge) : FloatingWindow(anchor, Kind::popover, width), m_edge(edge)
{
    anchor->installEventFilter(this);
}

QPoint Popover::position(const QSize &size, const QRect &bounds) const
{
    constexpr int distance = 6;
    const QRect anchor(parentWidget()->mapToGlobal(QPoint()), parentWidget()->size());
    const int below = anchor.bottom() + 1 + distance;
    const int above = anchor.top() - distance - size.height();

    // Under or over its anchor it starts where the anchor starts, or, short of room, ends where the anchor ends.
    QPoint corner(anchor.left(), below);
    if (corner.x() + size.width() > bounds.right() + 1)
        corner.setX(anchor.right() + 1 - size.width());
    if (m_edge == Qt::RightEdge)
        corner = {anchor.right() + 1 + distance, anchor.top()};
    else if (above >= bounds.top() && (m_edge == Qt::TopEdge || below + size.height() > bounds.bottom()))
        corner.setY(above);
    return {std::max(std::min(corner.x(), bounds.right() + 1 - size.width()), bounds.left() - distance),
            std::min(corner.y(), bounds.bottom() + 1 - size.height())};
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Hide && isVisible())
        reject();
    return FloatingWindow::eventFilter(watched, event);
}

} // namespace tovra
