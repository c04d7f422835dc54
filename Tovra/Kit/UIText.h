#pragma once

#include "TovraCore/Base/NativeText.h"

#include <functional>

class QEvent;
class QWidget;

namespace tovra {

/// A text for the screen. A string literal is one of our own and goes through `nativeText`; a QString may be
/// anyone's and is shown as it is. Neither is ever read as markup or as a mnemonic.
class UIText : public QString
{
public:
    UIText() = default;
    UIText(const char *own) : QString(nativeText(own)) {}
    UIText(QString verbatim) : QString(std::move(verbatim)) {}
};

/// What to hand to Qt as a tooltip, so that it shows `text` as it is and wraps it when it is long. Past ten rows or a
/// thousand characters, it is cut and ends in an ellipsis.
QString plainToolTip(const QString &text);
/// For a control's `event`: when `event` asks for a tooltip, the control has none of its own and its text is cut
/// (it would need `neededWidth`, which is asked only then), shows the whole text and returns true.
bool showCutText(QWidget *control, QEvent *event, const QString &text, const std::function<int()> &neededWidth);
/// What to hand to Qt as the title of a menu item or button, so that it shows `text` as it is, on one line.
QString plainTitle(const QString &text);

} // namespace tovra
