#include "Tovra/Kit/Label.h"

#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Painting.h"

#include <QHelpEvent>
#include <QToolTip>

namespace tovra {

Label::Label(const UIText &text, TextStyle style, Ink ink) : m_style(style), m_ink(std::move(ink))
{
    setTextFormat(Qt::PlainText);
    setText(text);
    Theme::follow(this, [this] { applyTheme(); });
}

void Label::setText(const UIText &text)
{
    if (text == this->text())
        return;
    m_heights.clear();
    QLabel::setText(text);
}

int Label::heightForWidth(int width) const
{
    // Layouts ask again and again, and laying out a long text that wraps costs.
    if (!wordWrap())
        return QLabel::heightForWidth(width);
    if (const auto known = m_heights.find(width); known != m_heights.end())
        return known->second;
    if (m_heights.size() > 8)
        m_heights.clear();
    return m_heights[width] = QLabel::heightForWidth(width);
}

void Label::setInk(Ink ink)
{
    m_ink = std::move(ink);
    applyTheme();
}

Label *Label::weight(QFont::Weight weight)
{
    m_weight = weight;
    applyTheme();
    return this;
}

Label *Label::monospaced()
{
    m_design = Font::Design::monospaced;
    applyTheme();
    return this;
}

Label *Label::centered()
{
    setAlignment(Qt::AlignCenter);
    return this;
}

Label *Label::wrapping()
{
    setWordWrap(true);
    return this;
}

Label *Label::eliding(Qt::TextElideMode mode)
{
    m_elide = mode;
    return this;
}

Label *Label::selectable()
{
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    return this;
}

QSize Label::sizeHint() const
{
    if (m_elide == Qt::ElideNone)
        return QLabel::sizeHint();
    return QSize(fontMetrics().horizontalAdvance(text().left(400)) + 1, fontMetrics().height())
        .grownBy(contentsMargins());
}

QSize Label::minimumSizeHint() const
{
    if (m_elide != Qt::ElideNone)
        return sizeHint().boundedTo({scaled(24), QWIDGETSIZE_MAX});
    // One long word must not push the window wider.
    return QLabel::minimumSizeHint().boundedTo({wordWrap() ? scaled(80) : QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
}

bool Label::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    return (m_elide != Qt::ElideNone && showCutText(this, event, text(), sizeHint().width())) || QLabel::event(event);
}

void Label::paintEvent(QPaintEvent *event)
{
    if (m_elide == Qt::ElideNone)
        return QLabel::paintEvent(event);
    QPainter painter(this);
    const QString line =
        m_elide == Qt::ElideRight ? text() : fontMetrics().elidedText(text(), m_elide, contentsRect().width());
    Painting::text(painter, contentsRect(), line, font(), palette().color(QPalette::WindowText),
                   alignment() & Qt::AlignHorizontal_Mask);
}

void Label::applyTheme()
{
    QFont font = Font::kStyle(m_style, m_design);
    font.setWeight(m_weight.value_or(font.weight()));
    setFont(font);

    QPalette palette;
    for (const auto role : {QPalette::WindowText, QPalette::Text}) {
        palette.setColor(role, m_ink());
        palette.setColor(QPalette::Disabled, role, faded(m_ink(), 0.5));
    }
    setPalette(palette);
}

Hint::Hint(const UIText &text, Ink ink) : Label(text, TextStyle::subheadline, std::move(ink))
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void Hint::paintEvent(QPaintEvent *event)
{
    if (sizeHint().width() <= width())
        Label::paintEvent(event);
}

Label *note(const UIText &text)
{
    return (new Label(text, TextStyle::subheadline, Palette::secondary))->wrapping();
}

Label *sectionTitle(const UIText &text)
{
    return (new Label(text, TextStyle::callout))->weight(QFont::DemiBold);
}

SymbolView::SymbolView(QString symbol, Ink ink, int size)
    : m_symbol(std::move(symbol)), m_ink(std::move(ink)), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbol(QString symbol, Ink ink)
{
    m_symbol = std::move(symbol);
    m_ink = std::move(ink);
    update();
}

SymbolView *SymbolView::tiled()
{
    m_tiled = true;
    return this;
}

QSize SymbolView::sizeHint() const
{
    const int side = scaled(m_size) * (m_tiled ? 2 : 1);
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (m_tiled)
        Painting::fillRounded(painter, rect(), width() / 4.0, faded(m_ink(), 0.13));
    Symbols::paint(painter, m_symbol, rect(), m_ink ? m_ink() : QColor(), scaled(m_size));
}

Pill::Pill(const UIText &text, Ink ink, QString symbol)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set(text, std::move(ink), std::move(symbol));
}

void Pill::set(const UIText &text, Ink ink, QString symbol)
{
    m_text = text;
    m_ink = std::move(ink);
    m_symbol = std::move(symbol);
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize Pill::sizeHint() const
{
    return Painting::pillSize(m_text, m_symbol);
}

bool Pill::event(QEvent *event)
{
    return showCutText(this, event, m_text, sizeHint().width()) || QWidget::event(event);
}

void Pill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    Painting::pill(painter, rect(), m_text, m_ink(), m_symbol);
}

PageHeader::PageHeader(const UIText &title, const UIText &subtitle, const QString &symbol, QWidget *trailing)
{
    const Row heading{
        symbol.isEmpty() ? nullptr : new SymbolView(symbol, Palette::accent, 20),
        grow((new Label(title, TextStyle::title))->weight(QFont::DemiBold)->eliding()),
    };
    Label *explanation = subtitle.isEmpty() ? nullptr : new Label(subtitle, TextStyle::body, Palette::secondary);
    Row{
        grow(Column{heading, explanation ? explanation->wrapping() : nullptr}.spacing(4)),
        aligned(trailing, Qt::AlignTop),
    }
        .spacing(12)
        .attachTo(this);
}

} // namespace tovra
