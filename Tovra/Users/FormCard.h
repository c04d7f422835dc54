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

/// How many entries a long list of the account editor shows at first, and how many more each Show More adds.
constexpr qsizetype listPageSize = 50;

/// The foot of a list shown a page at a time: a note such as "50 of 10,000 roles shown" and a Show More button, both
/// shown only while some entries are hidden. The button is named `name`, the note `name` followed by "Note".
struct PageFoot
{
    QWidget *widget;
    Label *note;

    /// `what` names the entries in the plural.
    void update(qsizetype shown, qsizetype total, const QString &what) const;
};

PageFoot pageFoot(const QString &name, std::function<void()> more);

/// The tint of roles.
QColor roleTint();

} // namespace tovra
