#include "Tovra/Editor/MouseSelection.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace tovra {

namespace {

/// How soon the first row scrolls once a drag passes an edge.
constexpr int firstScrollDelay = 100;

bool contains(TextSpan span, qsizetype position)
{
    return position >= span.start && position <= span.end;
}

} // namespace

SQLView::MouseSelection::MouseSelection(SQLView &view) : QObject(&view), m_view(view)
{
    m_autoScroll.setSingleShot(true);
    connect(&m_autoScroll, &QTimer::timeout, this, &MouseSelection::scrollOn);
}

bool SQLView::MouseSelection::takes(const QMouseEvent &event) const
{
    const QTextLayout *composing = m_view.textCursor().block().layout();
    return event.button() == Qt::LeftButton && m_view.textInteractionFlags() & Qt::TextSelectableByMouse
           && (!composing || composing->preeditAreaText().isEmpty());
}

bool SQLView::MouseSelection::press(const QMouseEvent &event)
{
    if (!takes(event))
        return false;
    const QPoint point = event.position().toPoint();
    const bool isTriple = m_sinceDoubleClick.isValid()
                          && !m_sinceDoubleClick.hasExpired(QApplication::doubleClickInterval())
                          && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    m_sinceDoubleClick.invalidate();
    m_autoScroll.stop();
    m_pressPoint = m_lastPoint = point;
    m_isHeld = true;
    m_mayDrag = false;
    if (isTriple) {
        m_view.selectForTripleClick(positionAt(point));
        m_unit = Unit::line;
        m_origin = m_made = m_view.selection();
        return true;
    }
    if (event.modifiers() == Qt::ShiftModifier) {
        // A selection that moved on since the button made it is extended from its anchor.
        if (m_view.selection() != m_made || m_made.length() == 0) {
            const qsizetype anchor = m_view.textCursor().anchor();
            m_unit = Unit::character;
            m_origin = {anchor, anchor};
        }
        extendTo(point);
        return true;
    }
    if (isOnSelection(point)) {
        m_isHeld = false;
        m_mayDrag = true;
        return true;
    }
    const qsizetype at = positionAt(point);
    m_unit = Unit::character;
    m_origin = m_made = {at, at};
    setSelection(at, at);
    return true;
}

bool SQLView::MouseSelection::doubleClick(const QMouseEvent &event)
{
    if (!takes(event))
        return false;
    const QPoint point = event.position().toPoint();
    m_autoScroll.stop();
    m_pressPoint = m_lastPoint = m_doubleClickPoint = point;
    m_sinceDoubleClick.start();
    m_isHeld = true;
    m_mayDrag = false;
    const qsizetype at = positionAt(point);
    const TextSpan word = m_view.wordAround(at);
    m_unit = Unit::word;
    m_origin = m_made = word.length() > 0 ? word : TextSpan{at, at};
    setSelection(m_origin.start, m_origin.end);
    offerAsPrimary();
    return true;
}

bool SQLView::MouseSelection::move(const QMouseEvent &event)
{
    if (!(m_isHeld || m_mayDrag))
        return false;
    if (!(event.buttons() & Qt::LeftButton)) {
        // The release went elsewhere, as to a menu that opened meanwhile.
        m_isHeld = m_mayDrag = false;
        m_autoScroll.stop();
        return false;
    }
    const QPoint point = event.position().toPoint();
    if (m_mayDrag) {
        if ((point - m_pressPoint).manhattanLength() > QApplication::startDragDistance()) {
            m_mayDrag = false;
            startDrag();
        }
        return true;
    }
    m_lastPoint = point;
    extendTo(point);
    if (m_view.viewport()->rect().contains(point))
        m_autoScroll.stop();
    else if (!m_autoScroll.isActive())
        m_autoScroll.start(firstScrollDelay);
    return true;
}

bool SQLView::MouseSelection::release(const QMouseEvent &event)
{
    if (event.button() != Qt::LeftButton || !(m_isHeld || m_mayDrag))
        return false;
    m_autoScroll.stop();
    if (std::exchange(m_mayDrag, false)) {
        // A press on the selection that didn't become a drag puts the caret where it let go.
        const qsizetype at = positionAt(event.position().toPoint());
        m_unit = Unit::character;
        m_origin = m_made = {at, at};
        setSelection(at, at);
    } else {
        offerAsPrimary();
    }
    m_isHeld = false;
    return true;
}

qsizetype SQLView::MouseSelection::positionAt(QPoint point) const
{
    const QRect shown = m_view.viewport()->rect();
    const QPoint inside(std::clamp(point.x(), shown.left(), shown.right()),
                        std::clamp(point.y(), shown.top(), shown.bottom()));
    return m_view.cursorForPosition(inside).position();
}

TextSpan SQLView::MouseSelection::unitAround(qsizetype position) const
{
    switch (m_unit) {
    case Unit::character:
        break;
    case Unit::word:
        if (const TextSpan word = m_view.wordAround(position); word.length() > 0)
            return word;
        break;
    case Unit::line:
        return m_view.lineAround(position);
    }
    return {position, position};
}

void SQLView::MouseSelection::extendTo(QPoint point)
{
    const qsizetype at = positionAt(point);
    // A triple click whose statement is still being read has selected nothing yet: its own line keeps it so.
    const bool selectsLater = m_unit == Unit::line && m_origin.length() == 0;
    const TextSpan from = selectsLater ? m_view.lineAround(m_origin.start) : m_origin;
    if (contains(from, at)) {
        if (!selectsLater)
            setSelection(m_origin.start, m_origin.end);
        return;
    }
    const TextSpan unit = unitAround(at);
    if (at > from.end)
        setSelection(from.start, std::max(unit.end, from.end));
    else
        setSelection(from.end, std::min(unit.start, from.start));
    m_made = m_view.selection();
}

void SQLView::MouseSelection::setSelection(qsizetype anchor, qsizetype position)
{
    QTextCursor cursor(m_view.document());
    cursor.setPosition(int(anchor));
    cursor.setPosition(int(position), QTextCursor::KeepAnchor);
    m_view.setTextCursor(cursor);
    m_made = m_view.selection();
}

bool SQLView::MouseSelection::isOnSelection(QPoint point) const
{
    const TextSpan selected = m_view.selection();
    if (selected.length() == 0)
        return false;
    const auto areas = areasOf(selected, m_view.visibleRows());
    return std::ranges::any_of(areas, [point](const QRectF &area) { return area.contains(point); });
}

void SQLView::MouseSelection::startDrag()
{
    const QPointer<SQLView> view = &m_view;
    auto *drag = new QDrag(m_view.viewport());
    drag->setMimeData(m_view.dragData());
    // A drop into this view moves the text itself; one elsewhere that moves it takes it out here.
    const bool moves = !m_view.isReadOnly();
    const Qt::DropAction done =
        drag->exec(moves ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, moves ? Qt::MoveAction : Qt::CopyAction);
    if (view && done == Qt::MoveAction && drag->target() != m_view.viewport())
        m_view.putOverSelection({});
}

void SQLView::MouseSelection::scrollOn()
{
    const QRect shown = m_view.viewport()->rect();
    const int beyond = std::max(m_lastPoint.y() - shown.bottom(), shown.top() - m_lastPoint.y());
    if (beyond <= 0)
        return;
    m_view.verticalScrollBar()->triggerAction(m_lastPoint.y() < shown.top() ? QAbstractSlider::SliderSingleStepSub
                                                                            : QAbstractSlider::SliderSingleStepAdd);
    extendTo(m_lastPoint);
    const int distance = std::max(beyond, 7);
    m_autoScroll.start(4900 / (distance * distance));
}

void SQLView::MouseSelection::offerAsPrimary() const
{
    QClipboard &clipboard = *QGuiApplication::clipboard();
    if (clipboard.supportsSelection() && m_view.textCursor().hasSelection())
        clipboard.setMimeData(m_view.createMimeDataFromSelection(), QClipboard::Selection);
}

} // namespace tovra
