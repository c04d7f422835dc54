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

/// The area's last focused control while it can have it; else the area's focus, or its first control.
QWidget *focusTarget(QWidget *area)
{
    if (QWidget *last = area->focusWidget(); takesFocus(last))
        return last;
    QWidget *proxy = area;
    while (proxy->focusProxy())
        proxy = proxy->focusProxy();
    if (takesFocus(proxy))
        return proxy;
    for (QWidget *next = area->nextInFocusChain(); next && next != area; next = next->nextInFocusChain()) {
        if (area->isAncestorOf(next) && takesFocus(next))
            return next;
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
        if (old && !m_byMouse && (!old->isEnabled() || !old->isVisible()))
            keepInArea(old, now);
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

void FocusKeeper::keepInArea(QWidget *lost, QWidget *now)
{
    QWidget *area = workAreaOf(lost);
    if (!area || (now && area->isAncestorOf(now)))
        return;
    // Later, once a closing sheet has handed its window's focus back.
    QTimer::singleShot(0, this, [area = QPointer(area), now = QPointer(now)] {
        QWidget *focus = QApplication::focusWidget();
        if (!area || !area->isVisible() || (focus && (focus != now || area->isAncestorOf(focus))))
            return;
        if (focus && focus->window() != area->window())
            return;
        if (QWidget *target = focusTarget(area))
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
