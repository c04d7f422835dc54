#pragma once

#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Palette.h"

namespace tovra {

class Label;

/// A titled card of the account editor: the title, then the content, 12 pixels apart.
QWidget *formCard(const UIText &title, LinearBox &&content);
QWidget *formCard(Label *title, LinearBox &&content);

/// One row of an account form: the label right-aligned in a column of its own, the content and its hint beside it.
struct LabeledRow
{
    QWidget *widget;
    Label *hint; ///< empty text hides it
};

LabeledRow labeledRow(const UIText &label, LayoutItem content, const UIText &hint = {});
/// Gives the labels of every labeled row in the form one width, that of the widest, and again whenever the text
/// scale or the theme changes. Call it once the form holds its rows.
void alignLabels(QWidget *form);

/// The tint of roles.
QColor roleTint();

} // namespace tovra
