#include "Tovra/Kit/FocusKeeper.h"

#include <QApplication>
#include <QScrollArea>

namespace tovra {

void FocusKeeper::install()
{
    static FocusKeeper *keeper = nullptr;
    if (!keeper)
        keeper = new FocusKeeper;
}

FocusKeeper::FocusKeeper() : QObject(qApp)
{
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && !m_byMouse)
            follow(now);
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
