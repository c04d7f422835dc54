#include "Tovra/Kit/Painting.h"
#include "Tovra/Kit/Style.h"

#include <QAbstractButton>
#include <QListView>
#include <QStyleOption>
#include <QTreeView>

namespace tovra {

namespace {

bool has(const QStyleOption &option, QStyle::State state)
{
    return (option.state & state) == state;
}

bool showsFocus(const QStyleOption &option)
{
    return has(option, QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange);
}

void drawButtonFace(QPainter &painter, const QStyleOption &option)
{
    QColor face = Palette::control();
    if (has(option, QStyle::State_Sunken) || has(option, QStyle::State_On))
        face = blended(face, Palette::fill());
    else if (has(option, QStyle::State_MouseOver | QStyle::State_Enabled))
        face = blended(face, Palette::hover());
    const double opacity = has(option, QStyle::State_Enabled) ? 1 : 0.5;
    Painting::box(painter, option.rect, Metrics::controlRadius, faded(face, opacity),
                  faded(Palette::isDarkNow() ? Palette::line() : Palette::border(), opacity));
    if (showsFocus(option))
        Painting::focusRing(painter, option.rect, Metrics::controlRadius);
}

void drawIndicator(QPainter &painter, const QStyleOption &option, bool round)
{
    const QRectF area = option.rect;
    const double radius = round ? area.width() / 2 : 4;
    const bool mixed = has(option, QStyle::State_NoChange);
    const auto at = [&](double x, double y) { return area.topLeft() + QPointF(x * area.width(), y * area.height()); };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(has(option, QStyle::State_Enabled) ? 1 : 0.45);
    if (has(option, QStyle::State_On) || mixed) {
        Painting::fillRounded(painter, area, radius, Palette::accent());
        painter.setPen(QPen(Palette::onAccent(), area.width() / 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        if (round)
            Painting::fillRounded(painter, {at(0.31, 0.31), at(0.69, 0.69)}, radius * 0.38, Palette::onAccent());
        else if (mixed)
            painter.drawLine(at(0.28, 0.5), at(0.72, 0.5));
        else
            painter.drawPolyline(QPolygonF{at(0.27, 0.52), at(0.43, 0.68), at(0.73, 0.34)});
    } else {
        Painting::box(painter, area, radius, Palette::field(),
                      faded(Palette::tertiary(), has(option, QStyle::State_MouseOver) ? 1 : 0.65));
    }
    if (showsFocus(option) && (has(option, QStyle::State_On) || mixed))
        Painting::focusRingInside(painter, area, radius, Palette::onAccent());
    else if (showsFocus(option))
        Painting::strokeRounded(painter, area, radius, Palette::accent(), 2);
    painter.restore();
}

void drawItemBackground(QPainter &painter, const QStyleOptionViewItem &item, const QWidget *view)
{
    if (item.backgroundBrush.style() != Qt::NoBrush)
        painter.fillRect(item.rect, item.backgroundBrush);
    const bool selected = has(item, QStyle::State_Selected);
    if (!qobject_cast<const QListView *>(view)) {
        if (selected)
            painter.fillRect(item.rect, Palette::selection());
    } else if (selected || has(item, QStyle::State_MouseOver | QStyle::State_Enabled)) {
        Painting::fillRounded(painter, item.rect, 5, selected ? Palette::selection() : Palette::hover());
    }
}

void drawRowBackground(QPainter &painter, const QStyleOptionViewItem &row, const QWidget *view)
{
    if (row.features & QStyleOptionViewItem::Alternate)
        painter.fillRect(row.rect, Palette::stripe());
    // The part of a tree's row that no delegate paints.
    if (has(row, QStyle::State_Selected) && qobject_cast<const QTreeView *>(view))
        painter.fillRect(row.rect, Palette::selection());
}

void drawMenuItem(QPainter &painter, const QStyleOptionMenuItem &item)
{
    const QRect area = item.rect;
    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        painter.fillRect(area.left() + 6, area.center().y(), area.width() - 12, 1, Palette::line());
        return;
    }

    const bool enabled = has(item, QStyle::State_Enabled);
    if (enabled && has(item, QStyle::State_Selected))
        Painting::fillRounded(painter, area, 5, Palette::selection());

    QRect content = area.adjusted(10, 0, -10, 0);
    if (item.maxIconWidth > 0 || item.menuHasCheckableItems) {
        const int size = Metrics::symbolSize();
        const QRect slot(content.left() - 2, area.top() + (area.height() - size) / 2, size, size);
        if (item.checked)
            Symbols::paint(painter, "checkmark", slot, Palette::accent());
        else
            item.icon.paint(&painter, slot, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(slot.right() + 9);
    }
    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        Symbols::paint(painter, "chevron.right", content.adjusted(content.width() - scaled(8), 0, 0, 0),
                       Palette::secondary(), scaled(10));
    }
    Painting::text(painter, content, item.text.section('\t', 1), Font::kStyle(TextStyle::callout), Palette::tertiary(),
                   Qt::AlignRight);
    painter.save();
    painter.setFont(item.font);
    painter.setPen(enabled ? Palette::text() : Palette::tertiary());
    painter.drawText(content, Qt::AlignVCenter | Qt::TextHideMnemonic | Qt::TextSingleLine,
                     item.text.section('\t', 0, 0));
    painter.restore();
}

void drawMenuBarItem(QPainter &painter, const QStyleOptionMenuItem &item)
{
    const bool active = has(item, QStyle::State_Selected);
    painter.fillRect(item.rect, item.palette.window());
    if (active)
        Painting::fillRounded(painter, item.rect, 5, Palette::fill());
    painter.save();
    painter.setPen(active ? Palette::text() : Palette::secondary());
    painter.drawText(item.rect, Qt::AlignCenter | Qt::TextHideMnemonic, item.text);
    painter.restore();
}

void drawHeader(QPainter &painter, const QRect &area, bool divided)
{
    painter.fillRect(area, Palette::panel());
    painter.fillRect(area.left(), area.bottom(), area.width(), 1, Palette::line());
    if (divided)
        painter.fillRect(area.right(), area.top(), 1, area.height() - 1, Palette::gridLines());
}

void drawThumb(QPainter &painter, const QStyleOptionSlider &bar, const QRect &thumb)
{
    if (bar.minimum == bar.maximum)
        return;
    const bool active = has(bar, QStyle::State_MouseOver) || has(bar, QStyle::State_Sunken);
    Painting::fillRounded(painter, QRectF(thumb).adjusted(2, 2, -2, -2), 3,
                          faded(Palette::text(), active ? 0.38 : 0.2));
}

void drawPickerLabel(QPainter &painter, const QStyleOptionComboBox &picker, QRect area)
{
    area.setLeft(area.left() + 2);
    if (!picker.currentIcon.isNull()) {
        picker.currentIcon.paint(&painter,
                                 QStyle::alignedRect(Qt::LeftToRight, Qt::AlignVCenter, picker.iconSize, area));
        area.setLeft(area.left() + picker.iconSize.width() + 6);
    }
    Painting::text(painter, area, picker.currentText, painter.font(),
                   has(picker, QStyle::State_Enabled) ? Palette::text() : Palette::tertiary());
}

void drawField(QPainter &painter, const QStyleOption &option)
{
    const bool takesInput = has(option, QStyle::State_Enabled) && !has(option, QStyle::State_ReadOnly);
    Painting::fieldFrame(painter, option.rect, has(option, QStyle::State_HasFocus), takesInput);
}

} // namespace

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                          const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
    switch (element) {
    case PE_Frame:
        if (!isPickerPopup(widget))
            return Painting::strokeRounded(*painter, option->rect, 0, Palette::line());
        [[fallthrough]];
    case PE_PanelMenu:
    case PE_PanelTipLabel:
        return Painting::box(*painter, option->rect, popupRadius, Palette::floating(), Palette::border());
    case PE_PanelButtonCommand:
        return drawButtonFace(*painter, *option);
    case PE_PanelButtonTool:
        return Painting::fillRounded(*painter, option->rect, Metrics::controlRadius, Palette::hover());
    case PE_PanelLineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option); frame && frame->lineWidth > 0)
            drawField(*painter, *option);
        return;
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorRadioButton:
        return drawIndicator(*painter, *option, element == PE_IndicatorRadioButton);
    case PE_PanelItemViewItem:
        return item ? drawItemBackground(*painter, *item, widget) : void();
    case PE_PanelItemViewRow:
        return item ? drawRowBackground(*painter, *item, widget) : void();
    case PE_IndicatorBranch:
        if (has(*option, State_Children)) {
            Symbols::paint(*painter, has(*option, State_Open) ? "chevron.down" : "chevron.right", option->rect,
                           Palette::secondary(), scaled(10));
        }
        return;
    case PE_IndicatorHeaderArrow:
        // Qt's "sort down" is the ascending order.
        if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
            const bool ascending = header->sortIndicator == QStyleOptionHeader::SortDown;
            Symbols::paint(*painter, ascending ? "chevron.up" : "chevron.down", option->rect, Palette::accent(),
                           scaled(10));
        }
        return;
    case PE_IndicatorItemViewItemDrop:
        if (option->rect.height() > 1)
            return Painting::focusRing(*painter, option->rect, 5);
        return painter->fillRect(option->rect.x(), option->rect.y() - 1, option->rect.width(), 2, Palette::accent());
    case PE_FrameFocusRect:
        // A check box's or radio button's title; item views draw their own.
        if (qobject_cast<const QAbstractButton *>(widget) && showsFocus(*option))
            Painting::focusAroundText(*painter, option->rect, widget->rect());
        return;
    case PE_FrameMenu:
    case PE_FrameLineEdit:
    case PE_PanelMenuBar:
    case PE_PanelScrollAreaCorner:
        return;
    default:
        return QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void Style::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                        const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    switch (element) {
    case CE_MenuItem:
        return item ? drawMenuItem(*painter, *item) : void();
    case CE_MenuBarItem:
        return item ? drawMenuBarItem(*painter, *item) : void();
    case CE_MenuBarEmptyArea:
        return painter->fillRect(option->rect, option->palette.window());
    case CE_HeaderSection:
    case CE_HeaderEmptyArea:
        return drawHeader(*painter, option->rect, element == CE_HeaderSection);
    case CE_HeaderLabel:
        if (const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option)) {
            Painting::text(*painter, header->rect, header->text, Font::kStyle(TextStyle::callout, QFont::Medium),
                           Palette::secondary(), header->textAlignment & Qt::AlignHorizontal_Mask);
        }
        return;
    case CE_ComboBoxLabel:
        if (const auto *picker = qstyleoption_cast<const QStyleOptionComboBox *>(option); picker && !picker->editable)
            drawPickerLabel(*painter, *picker, subControlRect(CC_ComboBox, picker, SC_ComboBoxEditField, widget));
        return;
    case CE_Splitter:
        return painter->fillRect(option->rect, blended(Palette::panel(), Palette::line()));
    case CE_MenuEmptyArea:
        return;
    default:
        return QProxyStyle::drawControl(element, option, painter, widget);
    }
}

void Style::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                               const QWidget *widget) const
{
    const auto part = [&](SubControl which) { return subControlRect(control, option, which, widget); };
    const QColor arrow = has(*option, State_Enabled) ? Palette::secondary() : faded(Palette::tertiary(), 0.6);

    if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option); bar && control == CC_ScrollBar) {
        drawThumb(*painter, *bar, part(SC_ScrollBarSlider));
    } else if (const auto *picker = qstyleoption_cast<const QStyleOptionComboBox *>(option)) {
        picker->editable ? drawField(*painter, *option) : drawButtonFace(*painter, *option);
        Symbols::paint(*painter, "chevron.down", part(SC_ComboBoxArrow), arrow, scaled(10));
    } else if (const auto *spinner = qstyleoption_cast<const QStyleOptionSpinBox *>(option)) {
        drawField(*painter, *option);
        if (spinner->buttonSymbols != QAbstractSpinBox::NoButtons) {
            Symbols::paint(*painter, "chevron.up", part(SC_SpinBoxUp).translated(-2, 2), arrow, scaled(8));
            Symbols::paint(*painter, "chevron.down", part(SC_SpinBoxDown).translated(-2, -2), arrow, scaled(8));
        }
    } else {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
}

void Style::drawItemText(QPainter *painter, const QRect &area, int flags, const QPalette &palette, bool enabled,
                         const QString &text, QPalette::ColorRole role) const
{
    // Controls draw their titles at every repaint, and shaping the text again is most of that.
    if (enabled) {
        const QPen pen = painter->pen();
        if (role != QPalette::NoRole)
            painter->setPen(QPen(palette.brush(role), pen.widthF()));
        const bool drawn = Painting::oneLine(*painter, area, flags, text);
        painter->setPen(pen);
        if (drawn)
            return;
    }
    QProxyStyle::drawItemText(painter, area, flags, palette, enabled, text, role);
}

} // namespace tovra
