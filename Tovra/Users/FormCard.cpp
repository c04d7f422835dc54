#include "Tovra/Users/FormCard.h"

#include "Tovra/Kit/Kit.h"

namespace tovra {

namespace {

constexpr int labelWidth = 130;

} // namespace

QWidget *formCard(const UIText &title, LinearBox &&content)
{
    return formCard(new Label(title, TextStyle::headline), std::move(content));
}

QWidget *formCard(Label *title, LinearBox &&content)
{
    auto *card = Column{title, content.spacing(12).widget()}.spacing(12).margins(14).on(Surface::Level::card);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    return card;
}

LabeledRow labeledRow(const UIText &label, LayoutItem content, const UIText &hint)
{
    auto *name = withWidth((new Label(label, TextStyle::body, Palette::secondary)), labelWidth);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    name->setContentsMargins(0, 5, 0, 0);
    auto *hintLabel = (new Label(hint, TextStyle::caption, Palette::secondary))->wrapping();
    QWidget *row =
        Row{aligned(name, Qt::AlignTop), grow(Column{content, hintLabel}.spacing(3).widget())}.spacing(12).widget();
    hintLabel->setVisible(!hint.isEmpty());
    return {row, hintLabel};
}

QColor roleTint()
{
    return Palette::color(ColorTag::purple);
}

} // namespace tovra
