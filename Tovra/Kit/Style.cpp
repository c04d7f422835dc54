#include "Tovra/Kit/Style.h"

#include "Tovra/Kit/FloatingWindow.h"
#include "Tovra/Kit/Painting.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>
#include <QStyleOption>

namespace tovra {

namespace {

/// How far a scroll bar's track keeps from its two ends, so that it clears the rounded corners of the sheet or popover
/// whose edge it runs along.
std::pair<int, int> cornerClearance(const QWidget *bar, Qt::Orientation orientation)
{
    const auto *window = bar ? qobject_cast<const FloatingWindow *>(bar->window()) : nullptr;
    if (!window)
        return {0, 0};
    const int radius = Metrics::windowRadius;
    const QRect area(bar->mapTo(window, QPoint()), bar->size());
    const QRect inner = window->rect().adjusted(radius, radius, -radius, -radius);
    if (orientation == Qt::Vertical) {
        if (area.right() < inner.right())
            return {0, 0};
        return {std::max(0, inner.top() - area.top()), std::max(0, area.bottom() - inner.bottom())};
    }
    if (area.bottom() < inner.bottom())
        return {0, 0};
    return {std::max(0, inner.left() - area.left()), std::max(0, area.right() - inner.right())};
}

QRect scrollBarRect(const QStyleOptionSlider &bar, QStyle::SubControl part, const QWidget *widget)
{
    const bool horizontal = bar.orientation == Qt::Horizontal;
    const auto [before, after] = cornerClearance(widget, bar.orientation);
    const int track = std::max(0, (horizontal ? bar.rect.width() : bar.rect.height()) - before - after);
    const qint64 range = qint64(bar.maximum) - bar.minimum;
    const int share = range > 0 ? int(qint64(bar.pageStep) * track / (range + bar.pageStep)) : track;
    const int length = std::min(track, std::max(share, 32));
    const int start =
        QStyle::sliderPositionFromValue(bar.minimum, bar.maximum, bar.sliderPosition, track - length, bar.upsideDown);

    const auto span = [&, before = before](int from, int size) {
        return horizontal ? QRect(before + from, 0, size, bar.rect.height())
                          : QRect(0, before + from, bar.rect.width(), size);
    };
    switch (part) {
    case QStyle::SC_ScrollBarGroove:
        return span(0, track);
    case QStyle::SC_ScrollBarSlider:
        return span(start, length);
    case QStyle::SC_ScrollBarSubPage:
        return span(0, start);
    case QStyle::SC_ScrollBarAddPage:
        return span(start + length, track - start - length);
    default:
        return {};
    }
}

QSize menuItemSize(const QStyleOptionMenuItem &item, const QSize &contents)
{
    if (item.menuItemType == QStyleOptionMenuItem::Separator)
        return {contents.width(), 9};
    return {std::max(contents.width() + scaled(item.text.contains('\t') ? 84 : 60), scaled(140)), scaled(26)};
}

} // namespace

Style::Style() : QProxyStyle("Fusion") {}

bool Style::isPickerPopup(const QWidget *widget)
{
    return widget && widget->inherits("QComboBoxPrivateContainer");
}

void Style::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);

    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        area->setFrameShape(QFrame::NoFrame);
        if (qobject_cast<QAbstractItemView *>(area))
            area->viewport()->setAttribute(Qt::WA_Hover);
        if (isPickerPopup(area->parentWidget()))
            area->viewport()->setAutoFillBackground(false);
    } else if (qobject_cast<QMenu *>(widget) || isPickerPopup(widget) || widget->inherits("QTipLabel")) {
        widget->setAttribute(Qt::WA_TranslucentBackground);
        widget->installEventFilter(this);
    } else if (takesTheWheelWithFocus(widget)) {
        // A value that changes under a pointer passing on its way down the page is a value set by accident.
        if (widget->focusPolicy() == Qt::WheelFocus)
            widget->setFocusPolicy(Qt::StrongFocus);
        widget->installEventFilter(this);
    }
}

bool Style::takesTheWheelWithFocus(const QWidget *widget)
{
    return qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget);
}

bool Style::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = static_cast<QWidget *>(watched);
    if (takesTheWheelWithFocus(widget)) {
        if (event->type() != QEvent::Wheel || widget->hasFocus())
            return false;
        // Ignored, the wheel goes on to what holds the control, which scrolls.
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        Painting::cutCorners(*widget, popupRadius);
    return false;
}

int Style::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_DefaultFrameWidth:
        return isPickerPopup(widget) ? 5 : 1;
    case PM_ScrollBarExtent:
        return 10;
    case PM_SplitterWidth:
        return 1;
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return scaled(16);
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 8;
    case PM_SmallIconSize:
    case PM_ButtonIconSize:
    case PM_ListViewIconSize:
        return Metrics::symbolSize();
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_ToolTipLabelFrameWidth:
        return 5;
    case PM_MenuBarHMargin:
    case PM_HeaderMargin:
        return 6;
    case PM_MenuBarVMargin:
        return 3;
    case PM_FocusFrameHMargin:
        return qobject_cast<const QAbstractItemView *>(widget) ? 5 : 2;
    case PM_MenuPanelWidth:
    case PM_MenuBarPanelWidth:
    case PM_MenuBarItemSpacing:
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int Style::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *result) const
{
    switch (hint) {
    case SH_ComboBox_Popup:
    case SH_UnderlineShortcut:
    case SH_EtchDisabledText:
    case SH_DialogButtonBox_ButtonsHaveIcons:
    case SH_ItemView_ActivateItemOnSingleClick:
    case SH_ScrollView_FrameOnlyAroundContents:
        return false;
    case SH_Menu_Scrollable:
    case SH_ScrollBar_LeftClickAbsolutePosition:
        return true;
    case SH_ComboBox_PopupFrameStyle:
        return QFrame::StyledPanel | QFrame::Plain;
    case SH_ItemView_ScrollMode:
        return QAbstractItemView::ScrollPerPixel;
    case SH_Table_GridLineColor:
        return int(Palette::gridLines().rgba());
    case SH_Header_ArrowAlignment:
        return Qt::AlignRight | Qt::AlignVCenter;
    case SH_LineEdit_PasswordCharacter:
        return u'•';
    default:
        return QProxyStyle::styleHint(hint, option, widget, result);
    }
}

QSize Style::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                              const QWidget *widget) const
{
    const QSize usual = QProxyStyle::sizeFromContents(type, option, contents, widget);
    switch (type) {
    case CT_LineEdit:
    case CT_PushButton:
        return {usual.width(), Metrics::controlHeight()};
    case CT_SpinBox:
        return {usual.width() + 12, Metrics::controlHeight()};
    case CT_ComboBox:
        return {contents.width() + scaled(24) + 16, Metrics::controlHeight()};
    case CT_ItemViewItem:
    case CT_HeaderSection:
        return usual.expandedTo({0, scaled(26)});
    case CT_MenuBarItem:
        return {contents.width() + 16, scaled(22)};
    case CT_MenuItem:
        return menuItemSize(*static_cast<const QStyleOptionMenuItem *>(option), contents);
    default:
        return usual;
    }
}

QRect Style::subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element == SE_LineEditContents && frame && frame->lineWidth > 0)
        return option->rect.adjusted(7, 1, -7, -1);
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect Style::subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                            const QWidget *widget) const
{
    if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option); bar && control == CC_ScrollBar)
        return scrollBarRect(*bar, part, widget);
    if (control == CC_ComboBox && part == SC_ComboBoxEditField)
        return option->rect.adjusted(8, 1, -scaled(24), -1);
    if (control == CC_ComboBox && part == SC_ComboBoxArrow)
        return option->rect.adjusted(option->rect.width() - scaled(24), 0, 0, 0);
    if (control == CC_SpinBox && part == SC_SpinBoxEditField)
        return QProxyStyle::subControlRect(control, option, part, widget).adjusted(4, 0, 0, 0);
    return QProxyStyle::subControlRect(control, option, part, widget);
}

QIcon Style::standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const
{
    constexpr std::pair<StandardPixmap, const char *> symbols[] = {
        {SP_LineEditClearButton, "xmark.circle.fill"},
        {SP_ArrowBack, "chevron.left"},
        {SP_ArrowForward, "chevron.right"},
        {SP_FileDialogToParent, "chevron.up"},
        {SP_FileDialogNewFolder, "folder.badge.plus"},
        {SP_FileDialogListView, "list.bullet.indent"},
        {SP_FileDialogDetailedView, "list.bullet.rectangle"},
        // Every menu bar asks for this one; drawn by the toolkit, it would decode a picture at each start.
        {SP_ToolBarHorizontalExtensionButton, "chevron.right.2"},
        {SP_ToolBarVerticalExtensionButton, "chevron.down"},
    };
    for (const auto &[standard, symbol] : symbols) {
        if (standard == icon)
            return Symbols::icon(symbol, Palette::tertiary);
    }
    return QProxyStyle::standardIcon(icon, option, widget);
}

} // namespace tovra
