#pragma once

#include "Tovra/Kit/FloatingWindow.h"

namespace tovra {

/// A small window that hangs on a control. Escape or a click outside closes it; a menu or a sheet of its own does
/// not. Attach its content, which runs from edge to edge, then call `show()`. It deletes itself when it closes.
class Popover : public FloatingWindow
{
    Q_OBJECT

public:
    /// `edge` is the side of the anchor that it prefers: bottom, top or right. Below or above, it lines up with the
    /// anchor's left edge, or with its right edge where there is no room to the right.
    explicit Popover(QWidget *anchor, int width = 280, Qt::Edge edge = Qt::BottomEdge);

protected:
    QPoint position(const QSize &size, const QRect &bounds) const override;
    void clickedOutside() override { reject(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Qt::Edge m_edge;
};

} // namespace tovra
