#include "Tovra/Table/FKBreadcrumb.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace tovra {

FKBreadcrumb::FKBreadcrumb(ConnectionSession &session) : m_session(session)
{
    named(this, "trail", "Foreign-key path");
    setWidget(new QWidget);
    widget()->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidgetResizable(true);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &FKBreadcrumb::revealCurrent, Qt::QueuedConnection);
    connect(&session, &ConnectionSession::trailChanged, this, &FKBreadcrumb::showTrail);
    showTrail();
}

void FKBreadcrumb::showTrail()
{
    m_current = nullptr;
    Row steps;
    for (qsizetype index = 0; index < std::ssize(m_session.fkTrail()); ++index) {
        if (index > 0)
            steps.add(new SymbolView("chevron.right", Palette::tertiary, 9));
        const QString label = m_session.fkTrail()[index].label();
        if (index == m_session.fkTrailIndex()) {
            m_current = named(new Pill(label, Palette::accent), "currentCrumb");
            steps.add(Row{m_current}.margins(6, 0));
        } else {
            auto *step = (new Button(label, Button::Role::plain))->small();
            steps.add(step->onClick([this, index] { m_session.goToCrumb(index); }));
        }
    }
    replaceContent(widget(), steps.add(stretch).spacing(0));
    updateGeometry();
    QMetaObject::invokeMethod(this, &FKBreadcrumb::revealCurrent, Qt::QueuedConnection);
}

void FKBreadcrumb::revealCurrent()
{
    if (!m_current)
        return;
    // Its start comes last, for when there is no room for both ends.
    ensureVisible(m_current->geometry().right(), 0, 6, 0);
    ensureVisible(m_current->x(), 0, 6, 0);
}

QSize FKBreadcrumb::sizeHint() const
{
    return {std::min(widget()->sizeHint().width(), scaled(520)), Metrics::controlHeight()};
}

QSize FKBreadcrumb::minimumSizeHint() const
{
    return sizeHint().boundedTo({scaled(48), QWIDGETSIZE_MAX});
}

bool FKBreadcrumb::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::event(event);
}

void FKBreadcrumb::wheelEvent(QWheelEvent *event)
{
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(bar->value() - (event->angleDelta().x() + event->angleDelta().y()) / 2);
}

} // namespace tovra
