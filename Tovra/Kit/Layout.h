#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Kit/UIText.h"

#include <QBoxLayout>

class QStackedLayout;

// Layouts that read like their picture:
//
//     Column{
//         sheetHeader("tablecells", "Duplicate table"),
//         Form{{"New name", m_name}, {"", m_copyRows}},
//         m_error,
//         Row{stretch, cancelButton(this), m_duplicate},
//     }.spacing(16).attachTo(this);
//
// Widgets are made without a parent; attaching hands them to the owner. Show or hide them only after that, because
// a widget without a parent is shown as a window.

namespace tovra {

class Box;

/// One entry of a row or column: a widget (a null one is left out), another box, `stretch`, `gap()` or `grow()`.
struct LayoutItem
{
    LayoutItem() = default;
    LayoutItem(QWidget *widget) : widget(widget) {}
    LayoutItem(const Box &box);

    QWidget *widget = nullptr;
    QLayout *layout = nullptr;
    int space = 0;
    int share = 0;
    Qt::Alignment alignment;
};

/// `item`, taking this share of the space that is left over.
LayoutItem grow(LayoutItem item, int share = 1);
/// `item` at its natural size, placed within its slot.
LayoutItem aligned(LayoutItem item, Qt::Alignment alignment);
/// Fixed room, in addition to the box's spacing.
LayoutItem gap(int pixels);
/// Empty room that takes what is left over. A constant, so that no file that includes this needs an initialiser.
inline constexpr LayoutItem stretch = [] {
    LayoutItem item;
    item.share = 1;
    return item;
}();

/// What rows, columns and forms have in common. Each must end up attached or inside another, exactly once.
/// They start without margins and with 8 pixels between their items.
class Box
{
public:
    Box &spacing(int pixels);
    Box &margins(int all) { return margins(all, all); }
    Box &margins(int horizontal, int vertical) { return margins(horizontal, vertical, horizontal, vertical); }
    Box &margins(int left, int top, int right, int bottom);

    void attachTo(QWidget *owner) const;
    /// In a new widget without a background, for what is shown and hidden together.
    QWidget *widget() const;
    /// On a new surface, such as a bar or a card.
    Surface *on(Surface::Level level) const;

    QLayout *layout() const { return m_layout; }

protected:
    explicit Box(QLayout *layout);

private:
    QLayout *m_layout;
};

class LinearBox : public Box
{
public:
    /// For items that come from a loop.
    LinearBox &add(const LayoutItem &item);

protected:
    LinearBox(QBoxLayout::Direction direction, std::initializer_list<LayoutItem> items);
};

struct Column : LinearBox
{
    Column(std::initializer_list<LayoutItem> items = {}) : LinearBox(QBoxLayout::TopToBottom, items) {}
};

struct Row : LinearBox
{
    Row(std::initializer_list<LayoutItem> items = {}) : LinearBox(QBoxLayout::LeftToRight, items) {}
};

/// Labelled fields. A field that is a widget takes its label as its accessible name, and hiding it hides the row.
class Form : public Box
{
public:
    struct Entry
    {
        UIText label;
        LayoutItem field;
    };

    Form(std::initializer_list<Entry> entries = {});

    Form &add(const Entry &entry);
    /// Lines up several forms. The width is scaled with the text.
    Form &labelWidth(int pixels);

    /// Changes the label of a field that is a widget in an attached form.
    static void setLabel(QWidget *field, const UIText &label);
};

/// Gives a control the name that tests find it by and, unless its own text does that, the one it is read out with.
template <class Widget>
Widget *named(Widget *widget, const QString &objectName, const UIText &accessibleName = {})
{
    widget->setObjectName(objectName);
    if (!accessibleName.isEmpty())
        widget->setAccessibleName(accessibleName);
    return widget;
}

void setScaledWidth(QWidget *widget, int pixels, int minimum = 0);

/// Fixes the widget's width, scaled with the text. With a `minimum`, the width is at most `pixels` and gives way down
/// to `minimum` when the row is short of room; place it with `grow` so that it takes its width before empty room does.
template <class Widget>
Widget *withWidth(Widget *widget, int pixels, int minimum = 0)
{
    setScaledWidth(widget, pixels, minimum);
    return widget;
}

/// Makes Tab walk the parts in this order, each part's own controls in the order they already have.
void chainFocus(std::initializer_list<QWidget *> parts);

/// Makes `page` the shown page of `stack`, painted once.
void showPage(QStackedLayout *stack, QWidget *page);

/// Shows or hides the widget. Qt lays out the boxes around a widget that shows in a shown window at once, from the
/// inside out, each within the room it had: they squeeze what they hold until the box around them gives them more
/// room a moment later. Here they take their new room from the outside in, in one step.
void setShown(QWidget *widget, bool shown);

/// Replaces all that `owner` holds. The old widgets are deleted later, so one of them may be the caller. Tab walks
/// the new controls where `owner` stands, in their reading order, not after everything else of the window.
void replaceContent(QWidget *owner, const Box &content);

/// Tab walks `late`, a widget put into a window after the window was made, as it would had it been made with the rest:
/// right after the controls of `after` (or, with none, the nearest before it), its own in the order they have. A
/// widget that joins a window joins the end of its Tab order otherwise.
void tabWhereMade(QWidget *late, QWidget *after);

} // namespace tovra
