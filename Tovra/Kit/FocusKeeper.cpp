#include "Tovra/Kit/FocusKeeper.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

namespace tovra {

namespace {

constexpr auto workAreaProperty = "tovraWorkArea";

QWidget *workAreaOf(QWidget *widget)
{
    // Up through the owners of sheets and popovers too, which are their parents.
    for (; widget; widget = widget->parentWidget()) {
        if (widget->property(workAreaProperty).toBool())
            return widget;
    }
    return nullptr;
}

bool takesFocus(const QWidget *widget)
{
    return widget && widget->isEnabled() && widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus);
}

QWidget *firstControlIn(QWidget *container)
{
    for (QWidget *next = container->nextInFocusChain(); next && next != container; next = next->nextInFocusChain()) {
        if (container->isAncestorOf(next) && takesFocus(next))
            return next;
    }
    return nullptr;
}

/// The area's last focused control while it can have it, else the area's own focus; else the first control near
/// where the focus was, in the closest of `around` (its containers, innermost first) that has one.
QWidget *focusTarget(QWidget *area, const std::vector<QPointer<QWidget>> &around)
{
    if (QWidget *last = area->focusWidget(); takesFocus(last))
        return last;
    QWidget *proxy = area;
    while (proxy->focusProxy())
        proxy = proxy->focusProxy();
    if (takesFocus(proxy))
        return proxy;
    for (const QPointer<QWidget> &container : around) {
        if (QWidget *control = container ? firstControlIn(container) : nullptr)
            return control;
    }
    return nullptr;
}

} // namespace

void FocusKeeper::markWorkArea(QWidget *area)
{
    area->setProperty(workAreaProperty, true);
}

void FocusKeeper::install()
{
    static FocusKeeper *keeper = nullptr;
    if (!keeper)
        keeper = new FocusKeeper;
}

FocusKeeper::FocusKeeper() : QObject(qApp)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (now && !m_byMouse)
            follow(now);
        if (old && !m_byMouse && (!old->isEnabled() || !old->isVisible())
            && !(now && workAreaOf(old) && workAreaOf(old)->isAncestorOf(now)))
            returnFocusTo(old);
    });
}

bool FocusKeeper::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        m_byMouse = false;
        if (QWidget *window = QApplication::activeWindow())
            window->setAttribute(Qt::WA_KeyboardFocusChange);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_byMouse = watched->isWidgetType();
        if (m_byMouse)
            static_cast<QWidget *>(watched)->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
        break;
    default:
        break;
    }
    return false;
}

void FocusKeeper::returnFocusTo(QWidget *from)
{
    QWidget *area = workAreaOf(from);
    if (!area)
        return;
    std::vector<QPointer<QWidget>> around;
    for (QWidget *container = from; container && container != area->parentWidget();
         container = container->parentWidget())
        around.emplace_back(container);
    // Later, once a closing sheet has handed its window's focus back. The window's own focus counts, so that this
    // holds whether the window is active by then or not.
    QTimer::singleShot(0, area, [area, around] {
        QWidget *focus = area->window()->focusWidget();
        if (!area->isVisible() || (focus && area->isAncestorOf(focus) && takesFocus(focus)))
            return;
        if (QWidget *target = focusTarget(area, around))
            target->setFocus(Qt::OtherFocusReason);
    });
}

void FocusKeeper::follow(QWidget *focused) const
{
    constexpr int margin = 12;
    for (QWidget *parent = focused->parentWidget(); parent && !parent->isWindow(); parent = parent->parentWidget()) {
        auto *area = qobject_cast<QScrollArea *>(parent);
        if (area && area->widget() && area->widget()->isAncestorOf(focused))
            area->ensureWidgetVisible(focused, margin, margin);
    }
}

} // namespace tovra
