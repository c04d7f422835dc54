#include "Tovra/Kit/Label.h"

#include "Tovra/Kit/Layout.h"
#include "Tovra/Kit/Painting.h"

#include <QHelpEvent>
#include <QStaticText>
#include <QStyleOption>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QToolTip>

namespace tovra {

/// A plain text cut where lines may end and measured once for its font, so that its lines and its size for any
/// width are a matter of sums. Qt's label would lay the text out anew for each width that a layout asks about,
/// and each time the text changes, several times over; with many labels that change, redrawing a page stalls.
/// It breaks lines where Qt's text layout does, so it measures and draws the text as Qt's label would.
struct Label::Measure
{
    /// The text from `from` up to the next place where a line may end. `x` is where it starts, `ink` where its
    /// last character that isn't a space ends, on one unbroken line. `overhang` is how far that character's
    /// glyph reaches beyond, which must fit too.
    struct Piece
    {
        qsizetype from, to;
        qreal x, ink, overhang;
        /// Whether it is a word broken where it doesn't fit, or what is left of one.
        bool broken = false;
    };

    /// Whether Qt's own measuring must serve for the text: what this doesn't imitate.
    static bool unsuitable(const QString &text)
    {
        return text.isEmpty() || !Painting::isLeftToRight(text) || std::ranges::any_of(text, [](QChar c) {
                   return c == u'\t' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
               });
    }

    Measure(const QString &text, const QFont &font) : text(text), font(font)
    {
        const QFontMetricsF metrics(font);
        lineHeight = metrics.ascent() + metrics.descent();
        leading = metrics.leading();
        qsizetype start = 0;
        for (const QStringView line : QStringView(text).split(u'\n')) {
            std::vector<Piece> &pieces = paragraphs.emplace_back();
            QTextLayout layout(line.toString(), font);
            layout.beginLayout();
            const QTextLine whole = layout.createLine();
            layout.endLayout();
            QTextBoundaryFinder ends(QTextBoundaryFinder::Line, line);
            qsizetype from = 0;
            qreal x = 0;
            const qreal space = metrics.horizontalAdvance(u' ');
            for (qsizetype to = ends.toNextBoundary(); to > 0; to = ends.toNextBoundary()) {
                qsizetype inked = to;
                while (inked > from && line[inked - 1].isSpace())
                    --inked;
                const qreal overhang = inked > from ? std::max(-metrics.rightBearing(line[inked - 1]), 0.0) : 0;
                // Finding a place on the line costs as much as the line is long, so each is found once, and
                // plain spaces are as wide wherever they stand.
                const qreal end = whole.cursorToX(int(to));
                const QStringView spaces = line.sliced(inked, to - inked);
                const qreal ink = std::ranges::all_of(spaces, [](QChar c) { return c == u' '; })
                                      ? end - qreal(spaces.size()) * space
                                      : whole.cursorToX(int(inked));
                pieces.push_back({start + from, start + to, x, ink, overhang});
                from = to;
                x = end;
            }
            if (pieces.empty())
                pieces.push_back({start, start, 0, 0, 0});
            start += line.size() + 1;
        }
    }

    /// The lines of a paragraph as Qt breaks them within `width` (none: unbroken), as [first piece, last piece]. A
    /// word wider than the line is broken between characters, as many to a line as fit, so that all of it shows.
    template <typename Each>
    void lines(size_t paragraph, std::optional<qreal> width, bool breaksWords, Each each)
    {
        const std::vector<Piece> &pieces = paragraphs[paragraph];
        const auto fits = [&](const Piece &from, const Piece &to) { return to.ink + to.overhang - from.x <= *width; };
        for (size_t first = 0; first < pieces.size();) {
            Piece start = pieces[first];
            if (width && breaksWords && !fits(start, start)) {
                const std::vector<Piece> &parts = characters(paragraph, first);
                const auto rest = [&](size_t at) {
                    return Piece{parts[at].from, start.to, parts[at].x, start.ink, start.overhang, true};
                };
                for (size_t at = 0; at < parts.size();) {
                    size_t last = at;
                    while (last + 1 < parts.size() && fits(parts[at], parts[last + 1]))
                        ++last;
                    if (last + 1 == parts.size()) {
                        start = rest(at);
                        break;
                    }
                    each(parts[at], parts[last]);
                    at = last + 1;
                    start = rest(at);
                    if (fits(start, start))
                        break;
                }
            }
            size_t last = width ? first : pieces.size() - 1;
            while (last + 1 < pieces.size() && fits(start, pieces[last + 1]))
                ++last;
            each(start, pieces[last]);
            first = last + 1;
        }
    }

    /// The characters of a piece up to its last that isn't a space, each as a piece, found when a line is too
    /// narrow for the piece and kept.
    const std::vector<Piece> &characters(size_t paragraph, size_t index)
    {
        const std::vector<Piece> &pieces = paragraphs[paragraph];
        const Piece &piece = pieces[index];
        if (const auto known = m_characters.find(piece.from); known != m_characters.end())
            return known->second;
        std::vector<Piece> &parts = m_characters[piece.from];
        const qsizetype start = pieces.front().from;
        const QString line = text.sliced(start, pieces.back().to - start);
        QTextLayout layout(line, font);
        layout.beginLayout();
        const QTextLine whole = layout.createLine();
        layout.endLayout();
        const QFontMetricsF metrics(font);
        qsizetype inked = piece.to - start;
        while (inked > piece.from - start && line[inked - 1].isSpace())
            --inked;
        QTextBoundaryFinder ends(QTextBoundaryFinder::Grapheme, line);
        ends.setPosition(int(piece.from - start));
        qreal x = piece.x;
        for (qsizetype from = piece.from - start, to = ends.toNextBoundary(); to > 0 && to <= inked;
             from = to, to = ends.toNextBoundary()) {
            const qreal end = whole.cursorToX(int(to));
            parts.push_back(
                {start + from, start + to, x, end, std::max(-metrics.rightBearing(line[to - 1]), 0.0), true});
            x = end;
        }
        return parts;
    }

    /// As the font's metrics would bound the text within `width`, aligned to the top left.
    QSize bounds(int width, bool wraps, bool breaksWords)
    {
        const int key = !wraps ? -1 : breaksWords ? std::max(width, 0) : -2 - std::max(width, 0);
        if (const auto known = m_bounds.find(key); known != m_bounds.end())
            return known->second;
        qreal widest = 0, height = -leading;
        for (size_t paragraph = 0; paragraph < paragraphs.size(); ++paragraph) {
            lines(paragraph, wraps ? std::optional<qreal>(std::max(width, 0)) : std::nullopt, breaksWords,
                  [&](const Piece &first, const Piece &last) {
                      widest = std::max(widest, last.ink - first.x);
                      // Qt sets each line on a whole pixel.
                      height = std::ceil(height + leading) + lineHeight;
                  });
        }
        if (m_bounds.size() > 32)
            m_bounds.clear();
        return m_bounds[key] = QSize(int(std::ceil(widest)), int(std::ceil(height)));
    }

    /// A line as it is drawn: shaped once, from the top of the text.
    struct Line
    {
        QStaticText text;
        qreal width, top;
    };

    /// The text on its lines within `width` (none: unbroken), and their height.
    const std::pair<std::vector<Line>, qreal> &drawn(std::optional<int> width)
    {
        if (m_drawn && m_drawnWidth == width)
            return *m_drawn;
        std::vector<Line> shown;
        qreal height = -leading;
        for (size_t paragraph = 0; paragraph < paragraphs.size(); ++paragraph) {
            lines(paragraph, width ? std::optional<qreal>(std::max(*width, 0)) : std::nullopt, true,
                  [&](const Piece &first, const Piece &last) {
                      QStringView line = QStringView(text).sliced(first.from, last.to - first.from);
                      while (!line.isEmpty() && line.back().isSpace())
                          line.chop(1);
                      // A line that breaks a word is shaped apart from the rest of the word, so it is as wide
                      // as it is on its own.
                      const qreal width = first.broken || last.broken
                                              ? QFontMetricsF(font).horizontalAdvance(line.toString())
                                              : last.ink - first.x;
                      Line &drawn = shown.emplace_back(Line{QStaticText(line.toString()), width, 0});
                      drawn.text.setTextFormat(Qt::PlainText);
                      drawn.text.prepare({}, font);
                      drawn.top = std::ceil(height + leading);
                      height = drawn.top + lineHeight;
                  });
        }
        m_drawnWidth = width;
        return *(m_drawn = std::pair(std::move(shown), height));
    }

    const QString text;
    const QFont font;
    std::vector<std::vector<Piece>> paragraphs;
    qreal lineHeight, leading;

private:
    std::map<int, QSize> m_bounds;
    std::map<qsizetype, std::vector<Piece>> m_characters; ///< of the pieces too wide for a line, by where they start
    std::optional<std::pair<std::vector<Line>, qreal>> m_drawn;
    std::optional<int> m_drawnWidth;
};

Label::Label(const UIText &text, TextStyle style, Ink ink) : m_style(style), m_ink(std::move(ink))
{
    setTextFormat(Qt::PlainText);
    setText(text);
    Theme::follow(this, [this] { applyTheme(); });
}

Label::~Label() = default;

void Label::setText(const UIText &text)
{
    if (text == this->text())
        return;
    m_heights.clear();
    // A selection is of the text that was; the next press makes the new one selectable.
    if (m_selectable && isSelectableNow()) {
        setTextInteractionFlags(Qt::NoTextInteraction);
        setCursor(Qt::IBeamCursor);
    }
    QLabel::setText(text);
}

bool Label::isSelectableNow() const
{
    return textInteractionFlags() & (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable);
}

const Label::Measure *Label::measure() const
{
    // Qt measures the text itself while it can be selected, and when it is framed or indented.
    if (isSelectableNow() || textFormat() != Qt::PlainText || frameWidth() != 0 || margin() != 0 || indent() > 0
        || Measure::unsuitable(text()))
        return nullptr;
    if (!m_measure || m_measure->text != text() || m_measure->font != font())
        m_measure = std::make_unique<Measure>(text(), font());
    return m_measure.get();
}

QSize Label::sizeFor(const Measure &measure, int width, bool breaksWords) const
{
    // As Qt's label does: without a width, a text that wraps tries 80 characters, then half and a quarter of it
    // while it would take few lines.
    if (minimumWidth() > 0)
        width = std::max(width, minimumWidth());
    const QMargins margins = contentsMargins();
    const bool tries = width < 0 && wordWrap();
    if (tries)
        width = std::min(fontMetrics().averageCharWidth() * 80, maximumWidth());
    else if (width < 0)
        width = 2000;
    width -= margins.left() + margins.right();
    auto &known = const_cast<Measure &>(measure);
    QSize bounds = known.bounds(width, wordWrap(), breaksWords);
    const int lineSpacing = fontMetrics().lineSpacing();
    if (tries && bounds.height() < 4 * lineSpacing && bounds.width() > width / 2)
        bounds = known.bounds(width / 2, true, breaksWords);
    if (tries && bounds.height() < 2 * lineSpacing && bounds.width() > width / 4)
        bounds = known.bounds(width / 4, true, breaksWords);
    return bounds.grownBy(margins).expandedTo(minimumSize());
}

int Label::heightForWidth(int width) const
{
    if (const Measure *known = measure())
        return sizeFor(*known, width).height();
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
    // Qt keeps a whole text document behind selectable text, which lays itself out anew at every change of text
    // and width. Until someone presses on it, the label is plain.
    m_selectable = true;
    setCursor(Qt::IBeamCursor);
    return this;
}

void Label::mousePressEvent(QMouseEvent *event)
{
    if (m_selectable)
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel::mousePressEvent(event);
}

void Label::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_selectable)
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    QLabel::contextMenuEvent(event);
}

QSize Label::sizeHint() const
{
    if (m_elide != Qt::ElideNone) {
        if (m_line.width < 0 || m_line.text != text() || m_line.font != font())
            m_line = {text(), font(), fontMetrics().horizontalAdvance(text().left(400)) + 1};
        return QSize(m_line.width, fontMetrics().height()).grownBy(contentsMargins());
    }
    ensurePolished();
    if (const Measure *known = measure())
        return sizeFor(*known, -1);
    return QLabel::sizeHint();
}

QSize Label::minimumSizeHint() const
{
    if (m_elide != Qt::ElideNone)
        return sizeHint().boundedTo({scaled(24), QWIDGETSIZE_MAX});
    QSize least;
    ensurePolished();
    if (const Measure *known = measure())
        // As Qt's label: its longest word, on as few lines as the text has.
        least = {sizeFor(*known, 0, false).width(),
                 std::min(sizeFor(*known, QWIDGETSIZE_MAX).height(), sizeFor(*known, -1).height())};
    else
        least = QLabel::minimumSizeHint();
    // One long word must not push the window wider.
    return least.boundedTo({wordWrap() ? scaled(80) : QWIDGETSIZE_MAX, QWIDGETSIZE_MAX});
}

bool Label::event(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_heights.clear();
    return (m_elide != Qt::ElideNone && showCutText(this, event, text(), [this] { return sizeHint().width(); }))
           || QLabel::event(event);
}

void Label::paintEvent(QPaintEvent *event)
{
    if (m_elide == Qt::ElideNone) {
        const Measure *known = measure();
        if (!known)
            return QLabel::paintEvent(event);
        // Where Qt's label would draw its lines, from text shaped once.
        auto &lines =
            const_cast<Measure *>(known)->drawn(wordWrap() ? std::optional(contentsRect().width()) : std::nullopt);
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        painter.setPen(QPen(option.palette.brush(foregroundRole()), 0));
        painter.setFont(font());
        const QRect area = contentsRect();
        const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
        const qreal top = align & Qt::AlignBottom    ? area.height() - lines.second
                          : align & Qt::AlignVCenter ? (area.height() - lines.second) / 2
                                                     : 0;
        for (const Measure::Line &line : lines.first) {
            const qreal left = align & Qt::AlignHCenter ? (area.width() - line.width) / 2
                               : align & Qt::AlignRight ? area.width() - line.width
                                                        : 0;
            painter.drawStaticText(QPointF(area.x() + left, area.y() + top + line.top), line.text);
        }
        return;
    }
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
    // A pill that keeps its words and colour looks as it did, and one that keeps its words keeps its size, so the
    // layout around it need not run again.
    const bool sameWords = text == m_text && symbol == m_symbol;
    if (!sameWords || !m_ink || !ink || m_ink() != ink())
        update();
    m_ink = std::move(ink);
    if (sameWords)
        return;
    m_text = text;
    m_symbol = std::move(symbol);
    setAccessibleName(text);
    updateGeometry();
}

QSize Pill::sizeHint() const
{
    return Painting::pillSize(m_text, m_symbol);
}

bool Pill::event(QEvent *event)
{
    return showCutText(this, event, m_text, [this] { return sizeHint().width(); }) || QWidget::event(event);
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
