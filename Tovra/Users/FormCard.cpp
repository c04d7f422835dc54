#include "Tovra/Users/FormCard.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

constexpr int labelWidth = 130;
constexpr auto labelProperty = "labeledRowLabel";

} // namespace

QWidget *formCard(const UIText &title, LinearBox &&content)
{
    return formCard(new Label(title, TextStyle::headline), std::move(content));
}

QWidget *formCard(Label *title, LinearBox &&content)
{
    auto *card = Column{title, content.spacing(12).widget()}.spacing(12).margins(14).on(Surface::Level::card);
    // Its height is what its notes take at its width, which a cap at the height it would like could cut.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return card;
}

void PageFoot::update(qsizetype shown, qsizetype total, const QString &what) const
{
    widget->setVisible(shown < total);
    note->setText(grouped(shown) + " of " + grouped(total) + ' ' + what + " shown");
}

PageFoot pageFoot(const QString &name, std::function<void()> more)
{
    auto *note = named((new Label({}, TextStyle::caption, Palette::secondary))->wrapping(), name + "Note");
    auto *button = named(new Button("Show More"), name)->small()->onClick(std::move(more));
    return {Row{grow(note), button}.spacing(12).widget(), note};
}

LabeledRow labeledRow(const UIText &label, LayoutItem content, const UIText &hint)
{
    auto *name = new Label(label, TextStyle::body, Palette::secondary);
    name->setProperty(labelProperty, true);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto *hintLabel = (new Label(hint, TextStyle::caption, Palette::secondary))->wrapping();
    QWidget *row =
        Row{aligned(name, Qt::AlignTop), grow(Column{content, hintLabel}.spacing(3).widget())}.spacing(12).widget();
    hintLabel->setVisible(!hint.isEmpty());
    return {row, hintLabel};
}

void alignLabels(QWidget *form)
{
    Theme::follow(form, [form] {
        QList<Label *> labels = form->findChildren<Label *>();
        labels.removeIf([](const Label *label) { return !label->property(labelProperty).toBool(); });
        int widest = scaled(labelWidth);
        for (Label *label : labels) {
            label->setMinimumWidth(0);
            label->setMaximumWidth(QWIDGETSIZE_MAX);
            widest = std::max(widest, label->sizeHint().width());
        }
        for (Label *label : labels) {
            label->setFixedWidth(widest);
            label->setContentsMargins(0, scaled(5), 0, 0); // level with the text of a field beside it
        }
    });
}

QColor roleTint()
{
    return Palette::color(ColorTag::purple);
}

} // namespace tovra
