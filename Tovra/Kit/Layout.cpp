#include "Tovra/Kit/Layout.h"

#include "Tovra/Kit/Label.h"

#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QStackedLayout>

namespace tovra {

namespace {

/// Stands beside the first line of its field, and comes and goes with it.
class FormLabel : public Label
{
public:
    FormLabel(const UIText &text, const LayoutItem &field) : Label(text, TextStyle::body, Palette::secondary)
    {
        if (field.widget) {
            field.widget->installEventFilter(this);
            if (field.widget->accessibleName().isEmpty() && !text.isEmpty())
                field.widget->setAccessibleName(text);
            if (field.widget->isHidden() && field.widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
                hide();
        }
        const bool besideText = qobject_cast<QLabel *>(field.widget) || qobject_cast<QCheckBox *>(field.widget);
        m_standsTall = !besideText;
    }

    QSize sizeHint() const override
    {
        return Label::sizeHint().expandedTo({0, m_standsTall && !text().isEmpty() ? Metrics::controlHeight() : 0});
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::HideToParent)
            hide();
        else if (event->type() == QEvent::ShowToParent && parentWidget())
            show();
        return false;
    }

private:
    bool m_standsTall = true;
};

/// Lets boxes within boxes take their room from the outside in. Qt lays out a widget's box as soon as what it holds
/// changes, within the room the widget had, and the box around it only a turn later: a box that must grow first
/// squeezes what it holds, then gives it back a turn later, and each widget squeezed on the way is laid out and drawn
/// again. Here a box whose wishes changed first has whatever sizes it (the box it stands in, or the scroll area it
/// fills) give it its new room, and that one first asks its own, and so on out; then each lays out once, inwards,
/// all in the one turn.
class OutsideIn : public QObject
{
public:
    /// Shows the widget in its shown box, which Qt would lay out at once with the room it has, and each box around
    /// it after, inside out: the widget's boxes wait, and take their room from the outside in.
    static void showInPlace(QWidget *widget)
    {
        std::vector<QLayout *> held;
        for (QWidget *around = widget; around; around = around->parentWidget()) {
            if (around != widget && (!around->isVisible() || !around->layout()))
                break;
            if (QLayout *box = around->layout(); box && box->isEnabled()) {
                box->setEnabled(false);
                held.push_back(box);
            }
            if (around->isWindow())
                break;
        }
        widget->show();
        for (QLayout *box : held)
            box->setEnabled(true);
        if (isBox(widget->parentWidget()))
            layOut(widget->parentWidget());
        for (QLayout *box : held | std::views::reverse)
            box->activate();
    }

    static void watch(QWidget *owner)
    {
        static QPointer<OutsideIn> shared;
        if (!shared) {
            shared = new OutsideIn(qApp);
            qApp->installEventFilter(shared);
        }
        owner->setProperty(boxProperty, true);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::LayoutRequest || !object->isWidgetType() || m_busy)
            return false;
        auto *box = static_cast<QWidget *>(object);
        if (!isBox(box))
            return false;
        const QScopedValueRollback busy(m_busy, true);
        layOut(box);
        // The box itself may still want to know.
        return false;
    }

private:
    using QObject::QObject;

    static bool isBox(const QWidget *widget)
    {
        return widget->layout() && widget->isVisible() && !widget->isWindow() && widget->property(boxProperty).toBool();
    }

    /// Whatever gives `box` its size: the box it stands in, or the scroll area it fills.
    static QWidget *sizerOf(const QWidget *box)
    {
        QWidget *parent = box->parentWidget();
        if (parent && parent->layout())
            return parent;
        auto *area = parent ? qobject_cast<QScrollArea *>(parent->parentWidget()) : nullptr;
        return area && area->widgetResizable() && area->widget() == box ? area : nullptr;
    }

    static QSize wish(const QWidget *box)
    {
        const QLayout *layout = box->layout();
        QSize size = layout->totalSizeHint();
        if (layout->hasHeightForWidth())
            size.setHeight(layout->totalHeightForWidth(box->width()));
        return size;
    }

    static void layOut(QWidget *box)
    {
        const QSize wished = wish(box);
        const QVariant before = box->property(wishProperty);
        box->setProperty(wishProperty, wished);
        if (QWidget *sizer = sizerOf(box); sizer && before != QVariant(wished)) {
            box->updateGeometry();
            if (qobject_cast<QScrollArea *>(sizer)) {
                // Only for more room: a scroll area that shrinks what it shows, even for a moment on the way, loses
                // its place in it, so it is left to do that in its own turn.
                if (wished.height() > box->height() || wished.width() > box->width()) {
                    QEvent request(QEvent::LayoutRequest);
                    QCoreApplication::sendEvent(sizer, &request);
                }
            } else if (isBox(sizer)) {
                layOut(sizer);
            } else {
                sizer->layout()->activate();
            }
        }
        box->layout()->activate();
    }

    bool m_busy = false;

    static constexpr const char *boxProperty = "tovraBox";
    static constexpr const char *wishProperty = "tovraBoxWish";
};

/// Makes the shown page the stack's current one. The stack holds its owner's updates meanwhile, and letting them go
/// walks every widget of every page, kept ones too, marking each to be drawn again. The owner is marked whole, which
/// covers the page shown, so its pages are left out of that walk.
void setCurrentPage(QStackedLayout *stack, QWidget *page)
{
    std::vector<QWidget *> leftOut;
    for (int index = 0; index < stack->count(); ++index) {
        QWidget *each = stack->widget(index);
        if (each && each->updatesEnabled()) {
            // What the walk takes for a widget whose updates were held already, both ways.
            each->setAttribute(Qt::WA_UpdatesDisabled);
            each->setAttribute(Qt::WA_ForceUpdatesDisabled);
            leftOut.push_back(each);
        }
    }
    stack->setCurrentWidget(page);
    for (QWidget *each : leftOut) {
        each->setAttribute(Qt::WA_UpdatesDisabled, false);
        each->setAttribute(Qt::WA_ForceUpdatesDisabled, false);
    }
}

} // namespace

LayoutItem::LayoutItem(const Box &box) : layout(box.layout()) {}

LayoutItem grow(LayoutItem item, int share)
{
    item.share = share;
    return item;
}

LayoutItem aligned(LayoutItem item, Qt::Alignment alignment)
{
    item.alignment = alignment;
    return item;
}

LayoutItem gap(int pixels)
{
    LayoutItem item;
    item.space = pixels;
    return item;
}

Box::Box(QLayout *layout) : m_layout(layout)
{
    margins(0).spacing(8);
}

Box &Box::spacing(int pixels)
{
    m_layout->setSpacing(pixels);
    return *this;
}

Box &Box::margins(int left, int top, int right, int bottom)
{
    m_layout->setContentsMargins(left, top, right, bottom);
    return *this;
}

void Box::attachTo(QWidget *owner) const
{
    owner->setLayout(m_layout);
    OutsideIn::watch(owner);
    // A plain widget that only holds others draws nothing of its own, so growing or shrinking it need not draw again
    // what it already holds: its widgets that move or change size say so themselves.
    if (typeid(*owner) == typeid(QWidget) && !owner->autoFillBackground())
        owner->setAttribute(Qt::WA_StaticContents);
}

QWidget *Box::widget() const
{
    auto *owner = new QWidget;
    attachTo(owner);
    return owner;
}

Surface *Box::on(Surface::Level level) const
{
    auto *surface = new Surface(level);
    surface->keepsWhatItHolds();
    attachTo(surface);
    return surface;
}

LinearBox::LinearBox(QBoxLayout::Direction direction, std::initializer_list<LayoutItem> items)
    : Box(new QBoxLayout(direction))
{
    for (const LayoutItem &item : items)
        add(item);
}

LinearBox &LinearBox::add(const LayoutItem &item)
{
    auto *box = static_cast<QBoxLayout *>(layout());
    if (item.widget) {
        box->addWidget(item.widget, item.share, item.alignment);
    } else if (item.layout) {
        box->addLayout(item.layout, item.share);
        box->setAlignment(item.layout, item.alignment);
    } else if (item.share > 0) {
        box->addStretch(item.share);
    } else if (item.space > 0) {
        box->addSpacing(item.space);
    }
    return *this;
}

Form::Form(std::initializer_list<Entry> entries) : Box(new QGridLayout)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    grid->setHorizontalSpacing(12);
    grid->setColumnStretch(1, 1);
    for (const Entry &entry : entries)
        add(entry);
}

Form &Form::add(const Entry &entry)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    const int row = grid->count() / 2;
    grid->addWidget(new FormLabel(entry.label, entry.field), row, 0, Qt::AlignTop);
    if (entry.field.widget)
        grid->addWidget(entry.field.widget, row, 1, entry.field.alignment);
    else
        grid->addLayout(entry.field.layout, row, 1, entry.field.alignment);
    grid->setRowStretch(row, entry.field.share);
    return *this;
}

Form &Form::labelWidth(int pixels)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    Theme::follow(grid, [grid, pixels] { grid->setColumnMinimumWidth(0, scaled(pixels)); });
    return *this;
}

void Form::setLabel(QWidget *field, const UIText &label)
{
    field->setAccessibleName(label);
    for (const QGridLayout *grid : field->parentWidget()->findChildren<QGridLayout *>()) {
        if (const int index = grid->indexOf(field); index > 0)
            static_cast<Label *>(grid->itemAt(index - 1)->widget())->setText(label);
    }
}

void setScaledWidth(QWidget *widget, int pixels, int minimum)
{
    Theme::follow(widget, [widget, pixels, minimum] {
        if (minimum <= 0)
            return widget->setFixedWidth(scaled(pixels));
        widget->setMinimumWidth(scaled(minimum));
        widget->setMaximumWidth(scaled(pixels));
    });
}

void chainFocus(std::initializer_list<QWidget *> parts)
{
    std::vector<QWidget *> order;
    for (QWidget *part : parts) {
        std::vector<QWidget *> inPart;
        if (part->focusPolicy() & Qt::TabFocus)
            inPart.push_back(part);
        // The part's own chain, which knows the order its controls were given.
        for (QWidget *next = part->nextInFocusChain(); next != part; next = next->nextInFocusChain()) {
            if (part->isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && !next->focusProxy())
                inPart.push_back(next);
        }
        std::ranges::copy(inPart, std::back_inserter(order));
    }
    for (size_t index = 1; index < order.size(); ++index)
        QWidget::setTabOrder(order[index - 1], order[index]);
}

void showPage(QStackedLayout *stack, QWidget *page)
{
    QWidget *shown = stack->currentWidget();
    if (page == shown || stack->indexOf(page) < 0)
        return;
    // The stack swaps its pages with its owner's updates held, and on letting them go marks every widget under the
    // owner dirty one by one, so that the next drawing paints an opaque page on its own and then once more with its
    // children. Swapping them here first marks the page's area as a whole, and it is drawn once.
    const QWidget *focus = QApplication::focusWidget();
    const bool hadFocus = shown && focus && shown->isAncestorOf(focus);
    if (shown) {
        shown->hide();
        // A page that is new, or was last shown at another size, would be laid out and drawn once at the size it
        // has and again when the stack next lays out. It takes the room of the page it replaces before it shows.
        page->setGeometry(shown->geometry());
    }
    page->show();
    page->raise();
    setCurrentPage(stack, page);
    // The focus follows to the page, as the stack would move it: to the widget that had it there last, else to the
    // first that takes it.
    if (!hadFocus || page->isAncestorOf(QApplication::focusWidget()))
        return;
    QWidget *target = page->focusWidget();
    for (QWidget *next = page->nextInFocusChain(); !target && next != page; next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !next->focusProxy() && next->isVisibleTo(page)
            && next->isEnabled() && page->isAncestorOf(next))
            target = next;
    }
    (target ? target : page)->setFocus();
}

namespace {

bool isTabStop(const QWidget *widget)
{
    return (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

/// The controls inside `part` that Tab stops at, in the order of the window's chain from `part` on.
std::vector<QWidget *> tabStopsInside(QWidget *part)
{
    std::vector<QWidget *> inside;
    for (QWidget *next = part->nextInFocusChain(); next && next != part; next = next->nextInFocusChain()) {
        if (part->isAncestorOf(next) && isTabStop(next))
            inside.push_back(next);
    }
    return inside;
}

/// The nearest widget before `part` in the window's chain that takes the focus, outside it: Qt orders only after
/// such a one.
QWidget *focusBefore(QWidget *part)
{
    QWidget *previous = part;
    while (previous->focusPolicy() == Qt::NoFocus || part->isAncestorOf(previous)) {
        previous = previous->previousInFocusChain();
        if (!previous || previous == part || previous->isWindow())
            return nullptr;
    }
    return previous;
}

/// The last of `part` and what it holds that Tab stops at, but for `leftOut` and what that holds, in the order of the
/// window's chain from its start. Not from `part` on: a widget that takes no focus keeps its place in the chain when
/// others are put in after one before it, whatever it holds.
QWidget *lastTabStopOf(QWidget *part, const QWidget *leftOut)
{
    QWidget *window = part->window(), *last = nullptr;
    for (QWidget *next = window->nextInFocusChain(); next && next != window; next = next->nextInFocusChain()) {
        if ((next == part || part->isAncestorOf(next)) && isTabStop(next) && next != leftOut
            && !leftOut->isAncestorOf(next))
            last = next;
    }
    return last;
}

/// Puts the controls right after `previous`, in their order.
void tabAfterFocus(QWidget *previous, const std::vector<QWidget *> &controls)
{
    // Each goes right after `previous`, the last first. Qt looks back from the widget it moves for the nearest one
    // that takes the focus, which in reading order would pass every label moved before it: a walk as long as the
    // content for each control.
    for (QWidget *widget : controls | std::views::reverse)
        QWidget::setTabOrder(previous, widget);
}

} // namespace

void setShown(QWidget *widget, bool shown)
{
    const QWidget *parent = widget->parentWidget();
    if (shown && widget->isHidden() && parent && parent->isVisible() && !widget->isWindow())
        OutsideIn::showInPlace(widget);
    else
        widget->setVisible(shown);
}

void replaceContent(QWidget *owner, const Box &content)
{
    if (QLayout *old = owner->layout()) {
        // Moving a layout takes its widgets along.
        auto *bin = new QWidget;
        bin->setLayout(old);
        bin->deleteLater();
    }
    content.attachTo(owner);
    // A widget that joins a window joins the end of its focus chain; these belong where their owner is.
    if (QWidget *previous = focusBefore(owner))
        tabAfterFocus(previous, tabStopsInside(owner));
}

void tabWhereMade(QWidget *late, QWidget *after)
{
    std::vector<QWidget *> controls = tabStopsInside(late);
    if (isTabStop(late))
        controls.insert(controls.begin(), late);
    QWidget *previous = lastTabStopOf(after, late);
    if (!previous)
        previous = focusBefore(after);
    if (previous && !controls.empty())
        tabAfterFocus(previous, controls);
}

} // namespace tovra
