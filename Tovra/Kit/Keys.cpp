#include "Tovra/Kit/Keys.h"

#include "TovraCore/Base/NativeText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QShortcut>
#include <QWidget>

namespace tovra {

namespace {

class FocusShortcut : public QObject
{
public:
    FocusShortcut(QWidget *widget, QList<QKeySequence> keys, std::function<void()> run)
        : QObject(widget), m_keys(std::move(keys)), m_run(std::move(run))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        const auto *press = static_cast<QKeyEvent *>(event);
        if (!m_keys.contains(QKeyCombination(press->modifiers() & ~Qt::KeypadModifier, Qt::Key(press->key()))))
            return false;
        event->accept();
        if (event->type() == QEvent::KeyPress)
            m_run();
        return true;
    }

private:
    QList<QKeySequence> m_keys;
    std::function<void()> m_run;
};

} // namespace

QList<QKeySequence> keySequences(const char *glyphs)
{
    const QString spelled = nativeText(glyphs);
    if (spelled.endsWith("Enter"))
        return {QKeySequence(QString(spelled).replace("Enter", "Return")), QKeySequence(spelled)};
    return {QKeySequence(spelled)};
}

void addShortcut(QWidget *owner, const char *glyphs, std::function<void()> run)
{
    auto *shortcut = new QShortcut(owner);
    shortcut->setKeys(keySequences(glyphs));
    shortcut->setAutoRepeat(false);
    QObject::connect(shortcut, &QShortcut::activated, owner, std::move(run));
}

void addFocusShortcut(QWidget *widget, const char *glyphs, std::function<void()> run)
{
    new FocusShortcut(widget, keySequences(glyphs), std::move(run));
}

void tabAfter(QWidget *content, const QList<QWidget *> &later)
{
    QWidget *last = nullptr;
    for (QWidget *next = content->nextInFocusChain(); next != content; next = next->nextInFocusChain()) {
        if (!content->isAncestorOf(next))
            continue;
        // Qt orders only after a widget that takes the focus.
        if (later.contains(next) || next->focusPolicy() == Qt::NoFocus)
            continue;
        last = next;
    }
    for (QWidget *widget : later) {
        if (last)
            QWidget::setTabOrder(last, widget);
        last = widget;
    }
}

ListKeyNavigation::ListKeyNavigation(QWidget *owner, Handlers handlers)
    : QObject(owner), m_owner(owner), m_handlers(std::move(handlers))
{
    owner->installEventFilter(this);
    if (owner->isVisible())
        qApp->installEventFilter(this);
}

bool ListKeyNavigation::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::Show)
        qApp->installEventFilter(this);
    else if (watched == m_owner && event->type() == QEvent::Hide)
        qApp->removeEventFilter(this);

    if (event->type() != QEvent::KeyPress || !m_owner->isAncestorOf(qobject_cast<QWidget *>(watched)))
        return false;
    const std::function<void()> handler = handlerFor(static_cast<QKeyEvent *>(event)->key());
    if (handler)
        handler();
    return bool(handler);
}

std::function<void()> ListKeyNavigation::handlerFor(int key) const
{
    switch (key) {
    case Qt::Key_Up:
        return m_handlers.up;
    case Qt::Key_Down:
        return m_handlers.down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return m_handlers.enter;
    case Qt::Key_Escape:
        return m_handlers.escape;
    default:
        return {};
    }
}

} // namespace tovra
