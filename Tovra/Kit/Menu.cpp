#include "Tovra/Kit/Menu.h"

#include "Tovra/Kit/Symbols.h"

#include <QAbstractScrollArea>

namespace tovra {

Menu::Menu(QWidget *parent, const UIText &title) : QMenu(plainTitle(title), parent)
{
    // Must be known before the window exists, which is too early for the style.
    setAttribute(Qt::WA_TranslucentBackground);
    setToolTipsVisible(true);
}

QAction *Menu::add(const UIText &title, std::function<void()> run, const QString &symbol)
{
    QAction *item = addAction(Symbols::icon(symbol), plainTitle(title));
    connect(item, &QAction::triggered, this, std::move(run));
    return item;
}

QAction *Menu::addDestructive(const UIText &title, std::function<void()> run, const QString &symbol)
{
    QAction *item = add(title, std::move(run));
    item->setIcon(Symbols::icon(symbol, Palette::danger));
    return item;
}

QAction *Menu::addChecked(const UIText &title, bool checked, std::function<void()> run)
{
    QAction *item = add(title, std::move(run));
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

QAction *Menu::addNote(const UIText &text)
{
    QAction *item = addAction(plainTitle(text));
    item->setEnabled(false);
    return item;
}

Menu &Menu::addSubmenu(const UIText &title)
{
    auto *submenu = new Menu(this, title);
    addMenu(submenu);
    return *submenu;
}

void Menu::showKeys(QAction *item, const char *glyphs)
{
    item->setText(item->text() + '\t' + nativeText(glyphs));
}

void Menu::popUp(QWidget *owner, const QPoint &globalPosition, const Builder &build)
{
    auto *menu = new Menu(owner);
    build(*menu);
    if (menu->isEmpty())
        return delete menu;
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(globalPosition);
}

void setContextMenu(QWidget *widget, std::function<void(Menu &, const QPoint &)> build)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [widget, build = std::move(build)](const QPoint &point) {
                         const auto *area = qobject_cast<QAbstractScrollArea *>(widget);
                         const QPoint global = (area ? area->viewport() : widget)->mapToGlobal(point);
                         Menu::popUp(widget, global, [&](Menu &menu) { build(menu, point); });
                     });
}

} // namespace tovra
