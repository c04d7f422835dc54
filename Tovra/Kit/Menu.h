#pragma once

#include "Tovra/Kit/UIText.h"

#include <QMenu>

#include <functional>

namespace tovra {

/// A menu whose titles are plain text. Those that drop down or pop up are filled each time they open.
class Menu : public QMenu
{
    Q_OBJECT

public:
    using Builder = std::function<void(Menu &)>;

    explicit Menu(QWidget *parent, const UIText &title = {});

    QAction *add(const UIText &title, std::function<void()> run, const QString &symbol = {});
    /// Its symbol is red.
    QAction *addDestructive(const UIText &title, std::function<void()> run, const QString &symbol = "trash");
    QAction *addChecked(const UIText &title, bool checked, std::function<void()> run);
    /// A line that cannot be chosen: a heading or a hint.
    QAction *addNote(const UIText &text);
    Menu &addSubmenu(const UIText &title);

    /// Shows "⌘S" beside the item as "Ctrl+S", without binding the keys.
    static void showKeys(QAction *item, const char *glyphs);

    /// Opens a new menu at a point of the screen and returns. One that `build` leaves empty is not shown.
    static void popUp(QWidget *owner, const QPoint &globalPosition, const Builder &build);
};

/// Gives the widget a context menu. The point is in the widget's coordinates, or in its viewport's if it scrolls.
void setContextMenu(QWidget *widget, std::function<void(Menu &, const QPoint &)> build);

} // namespace tovra
