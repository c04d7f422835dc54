#pragma once

#include <QProxyStyle>

class QStyleOptionMenuItem;

namespace tovra {

/// Draws Qt's own widgets in the theme: fields, pickers, check boxes, menus, scroll bars, headers and item views.
/// Scrolling views lose their frame. `Theme` installs it.
class Style : public QProxyStyle
{
public:
    Style();

    /// Spin boxes, time fields and pickers, which the wheel changes only while they have the focus.
    static bool takesTheWheelWithFocus(const QWidget *widget);

    void polish(QWidget *widget) override;
    void polish(QPalette &) override {}
    using QProxyStyle::polish;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *result) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contents,
                           const QWidget *widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option, const QWidget *widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                         const QWidget *widget) const override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override;
    void drawItemText(QPainter *painter, const QRect &area, int flags, const QPalette &palette, bool enabled,
                      const QString &text, QPalette::ColorRole role) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static bool isPickerPopup(const QWidget *widget);

    static constexpr int popupRadius = 8;
};

} // namespace tovra
