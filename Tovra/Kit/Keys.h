#pragma once

#include <QKeySequence>
#include <QObject>

#include <functional>

class QWidget;

namespace tovra {

/// The keys that glyphs such as "⇧⌘S", "⌘↩" or "Esc" stand for: ⌘ is Ctrl, ⌥ is Alt and ⌃ is Meta.
/// There are two for ↩, which is both Return and the keypad's Enter.
QList<QKeySequence> keySequences(const char *glyphs);

/// Runs `run` for those keys wherever the focus is in the window, but only while `owner` is visible and enabled.
/// This is how a tab or a sheet gets its keys. Keys that the menu bar has cannot be bound this way.
void addShortcut(QWidget *owner, const char *glyphs, std::function<void()> run);

/// Runs `run` for those keys while `widget` itself has the focus, even if the menu bar has the same keys.
void addFocusShortcut(QWidget *widget, const char *glyphs, std::function<void()> run);

/// Puts `later`, in their order, after every control inside `content` in the Tab chain: for a form whose fields are
/// made after the buttons below them, so that the fields still come first, in reading order.
void tabAfter(QWidget *content, const QList<QWidget *> &later);

/// While `owner` is on screen, takes Up, Down, Return and Escape from whichever of its widgets has the focus, so a
/// list can be walked from its search field. A key without a handler passes on. `owner` owns it.
class ListKeyNavigation : public QObject
{
public:
    struct Handlers
    {
        std::function<void()> up, down, enter, escape;
    };

    ListKeyNavigation(QWidget *owner, Handlers handlers);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> handlerFor(int key) const;

    QWidget *m_owner;
    Handlers m_handlers;
};

} // namespace tovra
