#include "Tovra/Editor/SQLView.h"

#include "Tovra/Editor/ColoredLine.h"
#include "Tovra/Editor/Highlighting.h"
#include "Tovra/Editor/MouseSelection.h"
#include "Tovra/Editor/ScriptLayout.h"
#include "Tovra/Editor/WordRuns.h"
#include "Tovra/Kit/Menu.h"
#include "Tovra/Kit/Painting.h"
#include "TovraCore/Platform/Memory.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace tovra {

namespace {

/// The colours of the lines on screen are found at each paint, a line at a time, and the rest of a longer line stays
/// plain. A line longer than the second stays plain all through.
constexpr int coloredLineLength = 10'000;
constexpr int longestColoredLine = 50'000;
constexpr QMargins wellMargins{6, 4, 6, 4};
/// How long the tokens ahead are read for between events, and within a paint.
constexpr std::chrono::milliseconds scanBudget{4}, paintScanBudget{2};

/// How often the screen shows a change that goes in by slices. A repaint costs about as much as a slice, and the two
/// in one pass of the event loop would hold a key that comes meanwhile for longer than a frame: so the screen is
/// shown in a pass of the editor's background turns of its own.
constexpr std::chrono::milliseconds changeShownEvery{100};

/// Wider than any view: the view that first shows a document lays it out, as long as no later one is wider.
constexpr int firstViewerWidth = 1 << 20;

/// Gives the view a document whose lines are laid out only when they are shown.
QTextDocument &withScriptLayout(QPlainTextEdit &view)
{
    auto *document = new QTextDocument(&view);
    document->setDocumentLayout(new ScriptLayout(*document));
    view.setDocument(document);
    return *document;
}

/// The colours of a line, as last painted, which stay with the line as formats of its layout would. They are drawn
/// over glyphs shaped without them, so that colouring a line lays none of it out.
class LineColors : public QTextBlockUserData
{
public:
    ColorRuns runs;
};

const ColorRuns &colorsOf(const QTextBlock &line)
{
    static const ColorRuns none;
    const auto *colors = static_cast<const LineColors *>(line.userData());
    return colors ? colors->runs : none;
}

/// Plain text that is found when it is asked for, not when it goes on the clipboard.
class TextWhenAsked : public QMimeData
{
public:
    QStringList formats() const override { return {"text/plain"}; }
    bool hasFormat(const QString &type) const override { return type == u"text/plain"; }

protected:
    virtual QString plainText() const = 0;

    QVariant retrieveData(const QString &type, QMetaType) const override
    {
        return type == u"text/plain" ? QVariant(plainText()) : QVariant();
    }
};

/// The text of a long Cut, for the clipboard. The buffer's undo step keeps the exact text that the Cut takes out,
/// which this shares once the Cut is all in, rather than copying it as the Cut starts. Asked for before, it is read
/// from the buffer.
class CutText : public TextWhenAsked
{
public:
    explicit CutText(ScriptBuffer &buffer) : m_buffer(&buffer)
    {
        if (!buffer.isReplacing()) {
            keep();
            return;
        }
        connect(&buffer, &ScriptBuffer::loaded, this, &CutText::keep);
        connect(&buffer, &ScriptBuffer::changeDropped, this, &CutText::keep);
    }

protected:
    QString plainText() const override { return m_isKept || !m_buffer ? m_text : m_buffer->takenOut(); }

private:
    void keep()
    {
        m_text = m_buffer->takenOut();
        m_isKept = true;
        disconnect(m_buffer, nullptr, this, nullptr);
    }

    QPointer<ScriptBuffer> m_buffer;
    QString m_text;
    bool m_isKept = false;
};

/// The text of a long selection, for the clipboard and a drag. The buffer makes it of the selection as it was when
/// copied, a slice at a time between events, and hands it over as it ends; asked for sooner, it is made at once. Once
/// it is replaced, what is left to make is dropped.
class CopiedText : public TextWhenAsked
{
public:
    CopiedText(ScriptBuffer &buffer, TextSpan selected) : m_buffer(&buffer)
    {
        buffer.textAsAsked(
            selected, *this, [this](QString text) { m_text = std::move(text); }, true);
    }

protected:
    QString plainText() const override
    {
        if (m_text.isNull() && m_buffer)
            m_buffer->finishApart(*this);
        return m_text;
    }

private:
    QPointer<ScriptBuffer> m_buffer;
    QString m_text;
};

} // namespace

SQLView::SQLView(Bare) : m_buffer(*new ScriptBuffer(withScriptLayout(*this))), m_mouse(new MouseSelection(*this))
{
    tellWords(static_cast<ScriptLayout &>(*document()->documentLayout()));
    m_buffer.setDocumentMaker([this] { return newDocument(); });
    connect(&m_buffer, &ScriptBuffer::documentReplaced, this, &SQLView::showNewDocument);
    m_showsChange.setSingleShot(true);
    m_showsChange.setInterval(changeShownEvery);
    connect(&m_showsChange, &QTimer::timeout, this, [this] { m_showChange.start(); });
    // The buffer outlives this view's own part, and drops its change as it goes.
    connect(&m_buffer, &ScriptBuffer::replacingStarted, &m_showsChange, [this] { holdPaintsOfChange(); });
    for (const auto ends : {&ScriptBuffer::loaded, &ScriptBuffer::changeDropped})
        connect(&m_buffer, ends, &m_showsChange, [this] { releasePaintsOfChange(); });
    listenTo(*document());
    setFrameShape(NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    // Selected text keeps its colours.
    QPalette colors;
    colors.setBrush(QPalette::HighlightedText, Qt::NoBrush);
    setPalette(colors);
}

SQLView::~SQLView()
{
    // Freeing a long document takes longer than a frame. The view lets go of it, its buffer ends here, and then it
    // ends on the freeing thread.
    if (!ScriptBuffer::goesInBySlices(document()->characterCount()))
        return;
    {
        // What listens is ending too, and would read the buffer.
        const QSignalBlocker quiet(this), still(verticalScrollBar()), level(horizontalScrollBar());
        setDocument(nullptr);
    }
    m_buffer.endWithDocument();
}

SQLView::SQLView(const QString &text) : SQLView(Bare{})
{
    m_isInWell = true;
    setReadOnly(true);
    setAccessibleName("SQL");
    setViewportMargins(wellMargins);
    Theme::follow(this, [this] {
        setFont(Font::kStyle(TextStyle::callout, Font::Design::monospaced));
        setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(u' '));
    });
    setText(text);
}

void SQLView::setText(const QString &text)
{
    if (text == this->text())
        return;
    m_buffer.load(text);
    select({});
}

SQLView *SQLView::fitLines(int most)
{
    m_fitLines = most;
    Theme::follow(this, [this] { fit(); });
    connect(document(), &QTextDocument::contentsChanged, this, &SQLView::fit);
    return this;
}

int SQLView::wrappedRows(int most) const
{
    // The document's own count only covers what it has laid out, which is nothing before it is painted.
    const qreal width = viewport()->width() - 2 * document()->documentMargin();
    int rows = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && rows < most; block = block.next()) {
        QTextLayout layout(block.text(), font());
        layout.setTextOption(document()->defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && rows < most; line = layout.createLine()) {
            line.setLineWidth(width);
            ++rows;
        }
        layout.endLayout();
    }
    return std::max(rows, 1);
}

void SQLView::fit()
{
    if (m_fitLines <= 0)
        return;
    const int margins = wellMargins.top() + wellMargins.bottom() + 2 * int(document()->documentMargin());
    setFixedHeight(wrappedRows(m_fitLines) * qCeil(QFontMetricsF(font()).lineSpacing()) + margins + 2);
}

void SQLView::resizeEvent(QResizeEvent *event)
{
    // For a new width the base class would lay out every line of the script anew, at once.
    auto &layout = static_cast<ScriptLayout &>(*document()->documentLayout());
    if (const int width = viewport()->width(); width != layout.width()) {
        // Past the top row of its line, the middle of the top row, which can be scrolled by a fraction of a pixel.
        // Its line is laid out at the old width but for the first width, which would lay it out for nothing.
        const QTextBlock first = firstVisibleBlock();
        const bool isPastFirstRow = verticalScrollBar()->value() > first.firstLineNumber() && layout.width() > 0;
        const int top =
            isPastFirstRow ? cursorForPosition({0, fontMetrics().height() / 2}).position() : first.position();
        layout.setWidth(width);
        QResizeEvent sameWidth(event->size(), {event->size().width(), event->oldSize().height()});
        QPlainTextEdit::resizeEvent(&sameWidth);
        showAtTop(top);
    } else {
        QPlainTextEdit::resizeEvent(event);
    }
    // Only a new width can change how many rows the text takes.
    if (event->size().width() != event->oldSize().width())
        fit();
}

void SQLView::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    fit();
}

void SQLView::tellWords(ScriptLayout &layout)
{
    layout.setEndsInsideAWord(
        [this](const QTextBlock &block) { return m_buffer.words().partsAWord(block.position() + block.length() - 1); });
}

QTextDocument *SQLView::newDocument()
{
    if (!m_firstViewer) {
        m_firstViewer = new QPlainTextEdit(this);
        m_firstViewer->hide();
        m_firstViewer->viewport()->resize(firstViewerWidth, 1);
    }
    const QTextDocument &present = *document();
    const auto &presentLayout = static_cast<const ScriptLayout &>(*present.documentLayout());
    auto *made = new QTextDocument;
    made->setDefaultFont(present.defaultFont());
    made->setDefaultTextOption(present.defaultTextOption());
    made->setDocumentMargin(present.documentMargin());
    auto *layout = new ScriptLayout(*made);
    layout->setWidth(presentLayout.width());
    tellWords(*layout);
    // The caret's width is kept by the layout.
    layout->setProperty("cursorWidth", presentLayout.property("cursorWidth"));
    made->setDocumentLayout(layout);
    // This view would lay out each of its lines, were it the first to show it.
    m_firstViewer->setDocument(made);
    m_firstViewer->setDocument(nullptr);
    return made;
}

void SQLView::showNewDocument()
{
    const int anchor = textCursor().anchor(), position = textCursor().position();
    const int scroll = verticalScrollBar()->value();
    QTextDocument &made = m_buffer.document();
    {
        // To those who listen, nothing has moved.
        const QSignalBlocker quiet(this);
        setDocument(&made);
        QTextCursor cursor(&made);
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        verticalScrollBar()->setValue(scroll);
    }
    listenTo(made);
    viewport()->update();
}

void SQLView::listenTo(QTextDocument &document)
{
    // An edited line repaints itself, and the lines below it that it recolours follow when they are coloured. An edit
    // above the screen can recolour all of it.
    connect(&document, &QTextDocument::contentsChange, this, [this](int position) {
        if (position < firstVisibleBlock().position())
            viewport()->update();
    });
    if (m_fitLines > 0)
        connect(&document, &QTextDocument::contentsChanged, this, &SQLView::fit);
}

void SQLView::holdPaintsOfChange()
{
    // Each slice would repaint the whole screen, or the part below where it goes in.
    viewport()->setUpdatesEnabled(false);
    m_showChange.stop();
    m_showsChange.start();
}

void SQLView::releasePaintsOfChange()
{
    m_showsChange.stop();
    if (!viewport()->updatesEnabled())
        m_showChange.start();
}

void SQLView::showChange()
{
    viewport()->setUpdatesEnabled(true);
    viewport()->repaint();
}

void SQLView::showAtTop(int position)
{
    const QTextBlock line = document()->findBlock(position);
    blockBoundingRect(line);
    const QTextLine row = line.layout()->lineForTextPosition(position - line.position());
    verticalScrollBar()->setValue(line.firstLineNumber() + (row.isValid() ? row.lineNumber() : 0));
}

QColor SQLView::colorAt(qsizetype position) const
{
    const QTextBlock line = document()->findBlock(int(position));
    const int column = int(position) - line.position();
    for (const ColorRun &run : colorsOf(line)) {
        if (column >= run.start && column < run.start + run.length)
            return run.color;
    }
    return {};
}

TextSpan SQLView::selection() const
{
    return {textCursor().selectionStart(), textCursor().selectionEnd()};
}

void SQLView::select(TextSpan span)
{
    QTextCursor cursor(document());
    cursor.setPosition(int(span.start));
    cursor.setPosition(int(span.end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

SQLView::VisibleRows SQLView::visibleRows() const
{
    VisibleRows rows;
    QPointF origin = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && origin.y() < viewport()->height();
         block = block.next()) {
        const double height = blockBoundingRect(block).height();
        const QTextLayout &layout = *block.layout();
        const bool isPiece = m_buffer.isSoftBreak(block.position() - 1);
        const qsizetype lineNumber = m_buffer.lineNumber(block.position());
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const QRectF area = line.rect().translated(origin);
            const int start = block.position() + line.textStart();
            if (area.bottom() > 0 && area.top() < viewport()->height())
                rows.push_back({{start, start + line.textLength()}, area, line, lineNumber, i == 0 && !isPiece});
        }
        origin.ry() += height;
    }
    return rows;
}

std::optional<QRectF> SQLView::areaOf(TextSpan span, const VisibleRow &row)
{
    if (row.span.start >= span.end || row.span.end <= span.start)
        return std::nullopt;
    const auto x = [&row](qsizetype position) {
        const qsizetype column = std::clamp(position, row.span.start, row.span.end) - row.span.start;
        return row.area.left() - row.line.x() + row.line.cursorToX(row.line.textStart() + int(column));
    };
    return QRectF(QPointF(x(span.start), row.area.top()), QPointF(x(span.end), row.area.bottom()));
}

std::vector<QRectF> SQLView::areasOf(TextSpan span, const VisibleRows &rows)
{
    std::vector<QRectF> areas;
    for (const VisibleRow &row : rows) {
        if (const auto area = areaOf(span, row))
            areas.push_back(*area);
    }
    return areas;
}

QTextBlock SQLView::lastShownBlock(const QTextBlock &first) const
{
    // A line that is yet to be laid out wraps into about as many rows as its length takes, in a monospaced font; a
    // piece of a long line fills the screen alone.
    const qreal rowWidth = viewport()->width() - 2 * document()->documentMargin();
    const qreal unitWidth = QFontMetricsF(font()).horizontalAdvance(u'0');
    const bool wraps = lineWrapMode() != NoWrap && rowWidth > unitWidth;
    const int screenRows = 2 + viewport()->height() / fontMetrics().lineSpacing();
    QTextBlock block = first;
    // The rows of the first line above the screen count for nothing.
    for (int rows = first.firstLineNumber() - verticalScrollBar()->value();; block = block.next()) {
        rows += block.lineCount() > 1 || !wraps ? block.lineCount() : qCeil(block.length() * unitWidth / rowWidth);
        if (rows >= screenRows || !block.next().isValid())
            return block;
    }
}

void SQLView::colorLines(int first, int last, const QRegion &painted)
{
    const auto isLong = [](const QTextBlock &line) { return line.length() - 1 > longestColoredLine; };
    const auto spanOf = [&](const QTextBlock &line) {
        return TextSpan{line.position(),
                        line.position() + (isLong(line) ? 0 : std::min(line.length() - 1, coloredLineLength))};
    };
    std::vector<QTextBlock> lines{document()->findBlockByNumber(first - 1)};
    while (lines.back().blockNumber() < last - 1)
        lines.push_back(lines.back().next());

    // The tokens are read for a stretch of lines at a time, but not through a line that stays plain.
    for (auto stretch = lines.begin(); stretch != lines.end();) {
        const auto stretchEnd = isLong(*stretch) ? stretch + 1 : std::find_if(stretch, lines.end(), isLong);
        const auto runs = isLong(*stretch)
                              ? std::vector<Highlighting::Run>()
                              : Highlighting::runs(m_buffer, {stretch->position(), spanOf(stretchEnd[-1]).end});
        for (; stretch != stretchEnd; ++stretch) {
            const TextSpan line = spanOf(*stretch);
            ColorRuns colors;
            auto run = std::ranges::upper_bound(runs, line.start, {}, [](const auto &each) { return each.span.end; });
            for (; run != runs.end() && run->span.start < line.end; ++run) {
                const qsizetype start = std::max(run->span.start, line.start);
                colors.push_back({int(start - line.start), int(std::min(run->span.end, line.end) - start), run->color});
            }
            // An input method has formats of its own in the line while it composes, which the layout draws.
            if (colors != colorsOf(*stretch) && stretch->layout()->preeditAreaText().isEmpty()) {
                auto *kept = static_cast<LineColors *>(stretch->userData());
                if (!kept)
                    QTextBlock(*stretch).setUserData(kept = new LineColors);
                kept->runs = std::move(colors);
                // A line whose rows on screen lie within the paint is shown anew by it; any other is repainted.
                const QRect shown =
                    blockBoundingGeometry(*stretch).translated(contentOffset()).toAlignedRect() & viewport()->rect();
                if (!(QRegion(shown) - painted).isEmpty())
                    viewport()->update(shown);
            }
        }
    }
}

bool SQLView::event(QEvent *event)
{
    if (event->type() != QEvent::Paint || !m_isInWell)
        return QPlainTextEdit::event(event);
    QPainter painter(this);
    Painting::well(painter, rect());
    return true;
}

void SQLView::scanAhead()
{
    if (m_buffer.scanTowards(firstVisibleBlock().position(), SliceTurn::budget(scanBudget)))
        viewport()->update();
    else
        m_scanAhead.start();
}

void SQLView::paintEvent(QPaintEvent *event)
{
    // Far into a long script the colours wait for the tokens before them to be read.
    // A short script is read within the paint.
    // The lines are coloured before they are painted: as many as fit on screen.
    // A change that goes in by slices shows other lines at each showing, and their colours would cost more than the
    // rest of the showing: they are coloured once it is in.
    if (const QTextBlock first = firstVisibleBlock(); !m_buffer.isReplacing()) {
        if (!m_buffer.scansNear(first.position()) || !m_buffer.scanTowards(first.position(), paintScanBudget))
            m_scanAhead.start();
        else
            colorLines(first.blockNumber() + 1, lastShownBlock(first).blockNumber() + 1, event->region());
    }
    if (const VisibleRows rows = visibleRows(); !rows.empty()) {
        QPainter painter(viewport());
        paintUnderlay(painter, rows, event->region());
        paintSelection(painter, rows);
    }
    QPainter painter(viewport());
    paintText(painter, event->rect());
    // Showing the change as it stands now, the screen waits again for the next showing.
    if (m_buffer.isReplacing() && !m_showsChange.isActive())
        holdPaintsOfChange();
}

void SQLView::paintSelection(QPainter &painter, const VisibleRows &rows) const
{
    // The base class would paint each selected row's text up to three times over, within a clip of its shape.
    const QBrush fill = palette().brush(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    const TextSpan selected = selection();
    // A selected line break shows as half a space at the end of its line, so that an empty line shows too.
    const qreal lineBreak = QFontMetricsF(font()).horizontalAdvance(u' ') / 2;
    for (const VisibleRow &row : rows) {
        auto area = areaOf(selected, row);
        if (!area)
            continue;
        const qsizetype end = row.span.end;
        if (end < selected.end && end < m_buffer.contentLength() && m_buffer.contentAt(end) == u'\n'
            && !m_buffer.isSoftBreak(end))
            area->setRight(area->right() + lineBreak);
        painter.fillRect(QRectF(area->topLeft(), QPointF(area->right(), qCeil(area->bottom()))), fill);
    }
}

void SQLView::paintText(QPainter &painter, QRect exposed)
{
    const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
    const bool showsCaret = !isReadOnly() || textInteractionFlags() & Qt::TextSelectableByKeyboard;
    painter.setClipRect(exposed);
    painter.setPen(context.palette.text().color());
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid() && offset.y() <= viewport()->height();
         block = block.next()) {
        const QRectF area = blockBoundingRect(block).translated(offset);
        if (block.isVisible() && area.bottom() >= exposed.top() && area.top() <= exposed.bottom()) {
            QTextLayout &layout = *block.layout();
            if (!placeholderText().isEmpty() && document()->isEmpty() && layout.preeditAreaText().isEmpty()) {
                const qreal margin = document()->documentMargin();
                painter.setPen(context.palette.placeholderText().color());
                painter.drawText(QRectF(viewport()->rect()).adjusted(margin, margin, 0, 0),
                                 Qt::AlignTop | Qt::TextWordWrap, placeholderText());
                painter.setPen(context.palette.text().color());
            }
            if (layout.preeditAreaText().isEmpty())
                drawColored(painter, layout, block.text(), offset, colorsOf(block), exposed);
            else
                layout.draw(&painter, offset, {}, exposed);
            // While an input method composes, the caret stands in what it composes.
            const int caret = context.cursorPosition;
            if (caret < -1 && !isReadOnly() && !layout.preeditAreaText().isEmpty())
                layout.drawCursor(&painter, offset, layout.preeditAreaPosition() - (caret + 2), cursorWidth());
            else if (showsCaret && caret >= block.position() && caret < block.position() + block.length())
                layout.drawCursor(&painter, offset, caret - block.position(), cursorWidth());
        }
        offset.ry() += area.height();
    }
}

void SQLView::wheelEvent(QWheelEvent *event)
{
    // The base class would zoom this one view.
    QAbstractScrollArea::wheelEvent(event);
}

void SQLView::keyPressEvent(QKeyEvent *event)
{
    if (deletePartedWord(*event) || replaceLongSelection(*event))
        return;
    // At a piece's edge, deleting takes the character beyond the soft break, which stands for nothing.
    QTextCursor cursor = textCursor();
    const int at = cursor.position();
    const bool backwards = event->key() == Qt::Key_Backspace || event->matches(QKeySequence::DeleteStartOfWord);
    const bool forwards = event->matches(QKeySequence::Delete) || event->matches(QKeySequence::DeleteEndOfWord);
    if (!cursor.hasSelection() && !isReadOnly()
        && ((backwards && m_buffer.isSoftBreak(at - 1)) || (forwards && m_buffer.isSoftBreak(at)))) {
        cursor.setPosition(backwards ? at - 1 : at + 1);
        setTextCursor(cursor);
    }
    // A key that moves the caret by a character or a word moves it by one of the text.
    const qsizetype offset = m_buffer.offset(textCursor().position());
    QPlainTextEdit::keyPressEvent(event);
    const bool moves =
        event->matches(QKeySequence::MoveToPreviousChar) || event->matches(QKeySequence::MoveToNextChar)
        || event->matches(QKeySequence::SelectPreviousChar) || event->matches(QKeySequence::SelectNextChar)
        || event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::MoveToNextWord)
        || event->matches(QKeySequence::SelectPreviousWord) || event->matches(QKeySequence::SelectNextWord);
    if (moves && textCursor().position() != at && m_buffer.offset(textCursor().position()) == offset)
        QPlainTextEdit::keyPressEvent(event);
    // A word that a soft break parts is one word: a word key stops at its edge, not at the break.
    const bool toNextWord =
        event->matches(QKeySequence::MoveToNextWord) || event->matches(QKeySequence::SelectNextWord);
    const bool toPreviousWord =
        event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::SelectPreviousWord);
    cursor = textCursor();
    const int caret = cursor.position();
    WordRuns &words = m_buffer.words();
    const auto mode = cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    if (toNextWord && words.partsAWord(caret)) {
        // From inside the word's last piece, the key goes on as it would in one piece.
        cursor.setPosition(int(words.wordEnd(caret) - 1), mode);
        cursor.movePosition(QTextCursor::NextWord, mode);
        setTextCursor(cursor);
    } else if (toPreviousWord && words.partsAWord(caret - 1)) {
        cursor.setPosition(int(words.wordStart(caret)), mode);
        setTextCursor(cursor);
    }
}

bool SQLView::replaceLongSelection(const QKeyEvent &event)
{
    if (!hasLongSelection())
        return false;
    if (event.matches(QKeySequence::Cut)) {
        cutSelection();
        return true;
    }
    // What the base class would put in place of the selection, which it would take out at once.
    const bool isTyped = !event.text().isEmpty() && event.text().front().isPrint()
                         && !(event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    const bool erases = event.key() == Qt::Key_Backspace || event.matches(QKeySequence::Delete)
                        || event.matches(QKeySequence::DeleteStartOfWord)
                        || event.matches(QKeySequence::DeleteEndOfWord);
    if (!isTyped && !erases)
        return false;
    putOverSelection(isTyped ? event.text() : QString());
    return true;
}

bool SQLView::hasLongSelection() const
{
    return !isReadOnly() && ScriptBuffer::goesInBySlices(selection().length());
}

void SQLView::putOverSelection(const QString &text)
{
    QTextCursor cursor = textCursor();
    m_buffer.insert(cursor, text);
    setTextCursor(cursor);
}

void SQLView::cutSelection()
{
    if (!hasLongSelection())
        return cut();
    putOverSelection({});
    QGuiApplication::clipboard()->setMimeData(new CutText(m_buffer));
}

bool SQLView::deletePartedWord(const QKeyEvent &event)
{
    const bool back = event.matches(QKeySequence::DeleteStartOfWord);
    const bool on = event.matches(QKeySequence::DeleteEndOfWord);
    QTextCursor cursor = textCursor();
    if (!(back || on) || cursor.hasSelection() || isReadOnly())
        return false;
    // Only a word that reaches the edge of the caret's piece goes on beyond it.
    const QTextBlock piece = cursor.block();
    const qsizetype start = piece.position(), end = start + piece.length() - 1, at = cursor.position();
    const QStringView units = m_buffer.contentAround({start, end}).sliced(start, end - start);
    WordRuns &words = m_buffer.words();
    if (back && words.partsAWord(start - 1) && wordUnitsBefore(units, at - start) == 0) {
        cursor.setPosition(int(words.wordStart(start)), QTextCursor::KeepAnchor);
    } else if (on && words.partsAWord(end) && wordUnitsAfter(units, at - start) == units.size()) {
        cursor.setPosition(int(words.wordEnd(end) - 1), QTextCursor::KeepAnchor);
        cursor.movePosition(QTextCursor::NextWord, QTextCursor::KeepAnchor);
    } else {
        return false;
    }
    cursor.removeSelectedText();
    setTextCursor(cursor);
    return true;
}

TextSpan SQLView::lineAround(qsizetype position) const
{
    const QTextBlock piece = document()->findBlock(int(position));
    const QTextBlock first = m_buffer.firstPiece(piece), last = m_buffer.lastPiece(piece);
    return {first.position(), std::min<qsizetype>(last.position() + last.length(), m_buffer.contentLength())};
}

TextSpan SQLView::wordAround(qsizetype position) const
{
    QTextCursor cursor(document());
    cursor.setPosition(int(position));
    cursor.select(QTextCursor::WordUnderCursor);
    if (!cursor.hasSelection())
        return {position, position};
    WordRuns &words = m_buffer.words();
    return {words.wordStart(cursor.selectionStart()), words.wordEnd(cursor.selectionEnd())};
}

void SQLView::mousePressEvent(QMouseEvent *event)
{
    if (!m_mouse->press(*event))
        QPlainTextEdit::mousePressEvent(event);
}

void SQLView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_mouse->doubleClick(*event))
        QPlainTextEdit::mouseDoubleClickEvent(event);
}

void SQLView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_mouse->move(*event))
        QPlainTextEdit::mouseMoveEvent(event);
}

void SQLView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_mouse->release(*event))
        QPlainTextEdit::mouseReleaseEvent(event);
}

void SQLView::contextMenuEvent(QContextMenuEvent *event)
{
    Menu::popUp(this, event->globalPos(), [this](Menu &menu) {
        const auto add = [&](const char *title, const char *keys, void (SQLView::*run)(), bool enabled) {
            QAction *item = menu.add(title, [this, run] { (this->*run)(); });
            item->setEnabled(enabled);
            Menu::showKeys(item, keys);
        };
        if (!isReadOnly())
            add("Cut", "⌘X", &SQLView::cutSelection, textCursor().hasSelection());
        add("Copy", "⌘C", &SQLView::copy, textCursor().hasSelection());
        if (!isReadOnly())
            add("Paste", "⌘V", &SQLView::paste, canPaste());
        menu.addSeparator();
        add("Select All", "⌘A", &SQLView::selectAll, !document()->isEmpty());
    });
}

QMimeData *SQLView::createMimeDataFromSelection() const
{
    const TextSpan selected = selection();
    if (ScriptBuffer::goesInBySlices(selected.length()))
        return new CopiedText(m_buffer, selected);
    auto *data = new QMimeData;
    data->setText(m_buffer.text(selected));
    return data;
}

bool SQLView::canInsertFromMimeData(const QMimeData *source) const
{
    // The text of a long selection or Cut is never empty, and reading it here would make all of it at once.
    return dynamic_cast<const TextWhenAsked *>(source) || QPlainTextEdit::canInsertFromMimeData(source);
}

QMimeData *SQLView::dragData()
{
    QMimeData *data = createMimeDataFromSelection();
    m_dragged = {data, selection(), m_buffer.edits()};
    return data;
}

void SQLView::dropEvent(QDropEvent *event)
{
    // The drag's caret and its scrolling end here. The base class's drop would take a moved text out at once.
    QDragLeaveEvent left;
    QPlainTextEdit::dragLeaveEvent(&left);
    const QMimeData &data = *event->mimeData();
    if (isReadOnly() || !data.hasText())
        return event->ignore();
    const qsizetype at = cursorForPosition(event->position().toPoint()).position();
    const TextSpan selected = selection();
    const bool isOwn = &data == m_dragged.data && m_dragged.span == selected && m_dragged.edits == m_buffer.edits();
    // Dropped onto itself, the selection stays as it is.
    if (isOwn && at >= selected.start && at <= selected.end)
        return event->ignore();
    const bool moves =
        isOwn && event->possibleActions() & Qt::MoveAction && !(event->modifiers() & Qt::ControlModifier);
    // From elsewhere, it is what the drag proposes: a move takes the text out of where it came from.
    if (isOwn) {
        event->setDropAction(moves ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
    if (moves)
        return moveText(selected, at, data);
    // A long selection's text was made a slice at a time while it was dragged.
    const QString text = data.text();
    const qsizetype start = m_buffer.offset(at);
    QTextCursor cursor(document());
    cursor.setPosition(int(at));
    m_buffer.insert(cursor, text);
    selectOnceIn(start, start + text.size());
}

void SQLView::moveText(TextSpan span, qsizetype to, const QMimeData &dragged)
{
    const bool isForwards = to > span.end;
    const TextSpan passed = isForwards ? TextSpan{span.end, to} : TextSpan{to, span.start};
    // A short text dropped far off goes out and in as two edits, since one edit would rewrite all that lies between.
    if (!ScriptBuffer::goesInBySlices(span.length()) && ScriptBuffer::goesInBySlices(passed.length()))
        return moveFarOff(span, to);
    const qsizetype start = m_buffer.offset(std::min(span.start, to));
    const qsizetype length = m_buffer.offset(span.end) - m_buffer.offset(span.start);
    const qsizetype dropped = isForwards ? m_buffer.offset(to) - length : start;
    // A move a short way off reads the moved text from the buffer, without waiting for the drag's copy of it.
    if (m_buffer.move(span, to))
        return selectOnceIn(dropped, dropped + length);
    // A long selection's text was made a slice at a time while it was dragged.
    const QString text = dragged.text();
    QString changed;
    changed.reserve(length + m_buffer.offset(passed.end) - m_buffer.offset(passed.start));
    // Most of the time that a long text takes to make would go to faults of its new pages.
    Memory::preferLargePages(changed.constData(), size_t(changed.capacity()) * sizeof(QChar));
    // The moved text goes in as one piece, rather than line by line from the content.
    if (!isForwards)
        changed.append(text);
    m_buffer.appendText(changed, passed);
    if (isForwards)
        changed.append(text);
    QTextCursor cursor(document());
    cursor.setPosition(int(std::min(span.start, to)));
    cursor.setPosition(int(std::max(span.end, to)), QTextCursor::KeepAnchor);
    m_buffer.insert(cursor, changed);
    selectOnceIn(dropped, dropped + length);
}

void SQLView::moveFarOff(TextSpan span, qsizetype to)
{
    const QString text = m_buffer.text(span);
    const qsizetype dropped = m_buffer.offset(to);
    const auto edit = [this](TextSpan at, const QString &with) {
        m_buffer.endUndoStep();
        QTextCursor cursor(document());
        cursor.setPosition(int(at.start));
        cursor.setPosition(int(at.end), QTextCursor::KeepAnchor);
        m_buffer.insert(cursor, with);
    };
    // The edit further on goes first, so that the other's positions still hold.
    if (to > span.end) {
        edit({to, to}, text);
        edit(span, {});
    } else {
        edit(span, {});
        edit({to, to}, text);
    }
    m_buffer.endUndoStep();
    const qsizetype start = to > span.end ? dropped - text.size() : dropped;
    selectOnceIn(start, start + text.size());
}

void SQLView::selectOnceIn(qsizetype start, qsizetype end)
{
    disconnect(m_selectsOnceIn);
    const auto selectText = [this, start, end] { select({m_buffer.position(start), m_buffer.position(end)}); };
    if (!m_buffer.isReplacing())
        return selectText();
    // Connected after the editor, which puts the caret behind the change first. A change dropped for another edit
    // leaves the caret where that one puts it.
    m_selectsOnceIn = connect(&m_buffer, &ScriptBuffer::loaded, this, [this, selectText, edits = m_buffer.edits()] {
        disconnect(m_selectsOnceIn);
        if (m_buffer.edits() == edits)
            selectText();
    });
}

void SQLView::insertFromMimeData(const QMimeData *source)
{
    if (!isReadOnly() && source->hasText())
        putOverSelection(source->text());
}

} // namespace tovra
