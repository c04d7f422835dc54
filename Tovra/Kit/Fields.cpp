#include "Tovra/Kit/Fields.h"

#include "Tovra/Kit/Painting.h"
#include "Tovra/Kit/TextPieces.h"

#include <QAction>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

namespace tovra {

namespace {

void useMonospacedFont(QWidget *widget)
{
    Theme::follow(widget, [widget] { widget->setFont(Font::kStyle(TextStyle::callout, Font::Design::monospaced)); });
}

/// A text as an area shows it: a long line in pieces, each ended by a block break.
struct Pieces
{
    QString text;
    std::vector<qsizetype> breaks; ///< where a break stands in `text` that the original lacks
};

Pieces pieces(const QString &text)
{
    // A document turns the others into block breaks of its own, and so counts its positions otherwise.
    const auto endsABlockAlone = [](QChar unit) { return unit != u'\n' && endsABlock(unit); };
    std::vector<qsizetype> cuts;
    if (text.size() <= shortestPiece || std::ranges::any_of(text, endsABlockAlone) || (cuts = softBreaks(text)).empty())
        return {text, {}};
    Pieces shown;
    shown.text.reserve(text.size() + qsizetype(cuts.size()));
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
        shown.text.append(QStringView(text).sliced(at, cut - at));
        shown.breaks.push_back(shown.text.size());
        shown.text.append(u'\n');
        at = cut;
    }
    shown.text.append(QStringView(text).sliced(at));
    return shown;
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

void TextArea::showText(const QString &text)
{
    if (text.isSharedWith(m_text) && !text.isEmpty())
        return;
    Pieces next = pieces(text);
    const QStringView shown(m_shown), wanted(next.text);
    const qsizetype most = std::min(shown.size(), wanted.size());
    const qsizetype prefix = std::mismatch(shown.begin(), shown.begin() + most, wanted.begin()).first - shown.begin();
    const qsizetype suffix =
        std::mismatch(shown.rbegin(), shown.rbegin() + (most - prefix), wanted.rbegin()).first - shown.rbegin();
    if (shown.isEmpty() || prefix + suffix < most / 2 || document()->characterCount() != shown.size() + 1) {
        setPlainText(next.text);
    } else if (prefix + suffix < std::max(shown.size(), next.text.size())) {
        QTextCursor cursor(document());
        cursor.setPosition(int(prefix));
        cursor.setPosition(int(shown.size() - suffix), QTextCursor::KeepAnchor);
        cursor.insertText(wanted.sliced(prefix, wanted.size() - suffix - prefix).toString());
    }
    m_text = text;
    m_shown = std::move(next.text);
    m_breaks = std::move(next.breaks);
}

QMimeData *TextArea::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    if (m_breaks.empty() || document()->characterCount() != m_shown.size() + 1)
        return QPlainTextEdit::createMimeDataFromSelection();
    const qsizetype from = cursor.selectionStart(), to = cursor.selectionEnd();
    QString exact;
    qsizetype at = from;
    for (auto next = std::ranges::lower_bound(m_breaks, from); next != m_breaks.end() && *next < to; ++next) {
        exact += QStringView(m_shown).sliced(at, *next - at);
        at = *next + 1;
    }
    exact += QStringView(m_shown).sliced(at, to - at);
    auto *data = new QMimeData;
    data->setText(exact);
    return data;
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
