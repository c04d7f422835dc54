#pragma once

#include "Tovra/Editor/SQLView.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tovra {

/// Selecting with the left button, in place of the base class's, whose every press looks through all the lines of
/// the document for a list's check box under the pointer. A press puts the caret, and with Shift extends the
/// selection; a drag selects by characters, after a double click by words and after a triple click by lines; a press
/// on the selection starts a drag of its text once the pointer moves, or puts the caret there when it doesn't; a drag
/// past the top or bottom scrolls. What the button selected becomes the primary selection, where the system has one.
/// The other buttons, and a press while an input method composes, stay with the base class.
class SQLView::MouseSelection : public QObject
{
public:
    explicit MouseSelection(SQLView &view);

    /// Each tells whether it took the event.
    bool press(const QMouseEvent &event);
    bool doubleClick(const QMouseEvent &event);
    bool move(const QMouseEvent &event);
    bool release(const QMouseEvent &event);

private:
    enum class Unit {
        character,
        word,
        line,
    };

    bool takes(const QMouseEvent &event) const;
    qsizetype positionAt(QPoint point) const;
    /// Selects from what the press selected to the unit at the point, which counts as on the screen's edge when it
    /// lies beyond it.
    void extendTo(QPoint point);
    TextSpan unitAround(qsizetype position) const;
    void setSelection(qsizetype anchor, qsizetype position);
    bool isOnSelection(QPoint point) const;
    void startDrag();
    /// Scrolls a row towards the pointer past an edge, sooner the farther it is, and selects on to it.
    void scrollOn();
    void offerAsPrimary() const;

    SQLView &m_view;
    Unit m_unit = Unit::character;
    TextSpan m_origin;     ///< what the press selected, which a drag keeps selected
    TextSpan m_made;       ///< the selection the button made last, which Shift extends by its unit while it stays
    bool m_isHeld = false; ///< the button went down here and selects while it is down
    bool m_mayDrag = false;
    QPoint m_pressPoint, m_lastPoint;
    QElapsedTimer m_sinceDoubleClick;
    QPoint m_doubleClickPoint;
    QTimer m_autoScroll;
};

} // namespace tovra
