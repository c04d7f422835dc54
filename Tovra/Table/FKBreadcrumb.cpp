#include "Tovra/Table/FKBreadcrumb.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/TableState.h"

#include <QScrollBar>
#include <QWheelEvent>

namespace tovra {

FKBreadcrumb::FKBreadcrumb(TableState &state) : m_state(state)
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
    connect(&state.session(), &ConnectionSession::trailChanged, this, &FKBreadcrumb::showTrail);
    // The tab's own step says what its grid shows.
    connect(&state, &ResultState::changed, this, &FKBreadcrumb::showTrail);
    showTrail();
}

void FKBreadcrumb::showTrail()
{
    ConnectionSession &session = m_state.session();
    const FKTrail &trail = session.fkTrail(m_state.tab());
    QStringList labels;
    for (qsizetype index = 0; index < std::ssize(trail.crumbs); ++index) {
        const bool isCurrent = index == trail.index;
        labels << (isCurrent ? session.crumb(m_state.tab()) : trail.crumbs[size_t(index)]).label();
    }
    if (labels == m_labels && !labels.isEmpty())
        return;
    m_labels = labels;
    m_current = nullptr;
    Row steps;
    for (qsizetype index = 0; index < labels.size(); ++index) {
        if (index > 0)
            steps.add(new SymbolView("chevron.right", Palette::tertiary, 9));
        if (index == trail.index) {
            m_current = named(new Pill(labels[index], Palette::accent), "currentCrumb");
            m_current->setToolTip(plainToolTip(labels[index]));
            steps.add(Row{m_current}.margins(6, 0));
        } else {
            auto *step = (new Button(labels[index], Button::Role::plain))->small()->tip(labels[index]);
            steps.add(step->onClick([this, index] { m_state.session().goToCrumb(m_state.tab(), index); }));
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
