#include "Tovra/Kit/Fields.h"

#include "Tovra/Kit/Painting.h"

#include <QAction>
#include <QKeyEvent>

namespace tovra {

namespace {

void useMonospacedFont(QWidget *widget)
{
    Theme::follow(widget, [widget] { widget->setFont(Font::kStyle(TextStyle::callout, Font::Design::monospaced)); });
}

} // namespace

TextField::TextField(const UIText &placeholder)
{
    setMaxLength(std::numeric_limits<int>::max());
    setPlaceholderText(placeholder);
}

TextField *TextField::onEdit(std::function<void(const QString &)> edited)
{
    connect(this, &QLineEdit::textEdited, this, std::move(edited));
    return this;
}

TextField *TextField::monospaced()
{
    useMonospacedFont(this);
    return this;
}

TextField *TextField::bare()
{
    setFrame(false);
    return this;
}

void TextField::showText(const QString &text)
{
    if (text == this->text())
        return;
    setText(text);
    if (!hasFocus())
        setCursorPosition(0);
}

SearchField::SearchField(const UIText &placeholder, QString symbol)
    : TextField(placeholder), m_symbol(std::move(symbol))
{
    setAccessibleName(placeholder);
    setClearButtonEnabled(true);
    Theme::follow(this, [this] { setTextMargins(scaled(12) + 6, 0, 0, 0); });
}

void SearchField::paintEvent(QPaintEvent *event)
{
    TextField::paintEvent(event);
    QPainter painter(this);
    Symbols::paint(painter, m_symbol, {hasFrame() ? 9 : 0, 0, scaled(12), height()}, Palette::tertiary(), scaled(12));
}

void SearchField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape || text().isEmpty())
        return TextField::keyPressEvent(event);
    selectAll();
    del();
}

SecretField::SecretField(const UIText &placeholder) : TextField(placeholder)
{
    setEchoMode(Password);
    QAction *eye = addAction(Symbols::icon("eye", Palette::tertiary), TrailingPosition);
    eye->setText("Show what is typed");
    connect(eye, &QAction::triggered, this, [this, eye] {
        const bool reveal = echoMode() == Password;
        setEchoMode(reveal ? Normal : Password);
        eye->setIcon(Symbols::icon(reveal ? "eye.slash" : "eye", Palette::tertiary));
    });
}

NumberField::NumberField(int minimum, int maximum, int step)
{
    setRange(minimum, maximum);
    setSingleStep(step);
}

TextArea::TextArea(const UIText &placeholder)
{
    setPlaceholderText(placeholder);
    setTabChangesFocus(true);
    setFrameShape(NoFrame);
    setViewportMargins(5, 3, 5, 3);
    viewport()->setAutoFillBackground(false);
}

TextArea *TextArea::monospaced()
{
    useMonospacedFont(this);
    return this;
}

TextArea *TextArea::readOnly()
{
    setReadOnly(true);
    return this;
}

bool TextArea::event(QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    if (event->type() != QEvent::Paint)
        return QPlainTextEdit::event(event);

    QPainter painter(this);
    if (isReadOnly())
        Painting::well(painter, rect());
    else
        Painting::fieldFrame(painter, rect(), hasFocus(), isEnabled());
    return true;
}

} // namespace tovra
