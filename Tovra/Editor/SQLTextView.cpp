#include "Tovra/Editor/SQLTextView.h"

#include "Tovra/Editor/Completer.h"
#include "Tovra/Editor/Highlighting.h"
#include "Tovra/Kit/Painting.h"

#include <QScrollBar>
#include <QTextBlock>

#include <map>

namespace tovra {

namespace {

constexpr int textMargin = 10;
constexpr int gutterPadding = 6;
/// How long the box reads statements for between events, and within a paint.
constexpr std::chrono::milliseconds statementReadingBudget{4}, paintReadingBudget{2};
/// After an edit, a statement too long to read within a key is read again once the typing pauses for this long.
constexpr std::chrono::milliseconds typingPause{150}, typingBudget{2};

bool lessByCorners(const QRectF &one, const QRectF &other)
{
    return std::tuple(one.top(), one.left(), one.bottom(), one.right())
           < std::tuple(other.top(), other.left(), other.bottom(), other.right());
}

} // namespace

class SQLTextView::Gutter : public QWidget
{
public:
    explicit Gutter(SQLTextView &view) : QWidget(&view), m_view(view) { setObjectName("lineNumbers"); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        m_view.paintLineNumbers(painter, event->region());
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        m_view.select(m_view.lineAround(m_view.cursorForPosition({0, event->pos().y()}).position()));
    }

    void wheelEvent(QWheelEvent *event) override { m_view.wheelEvent(event); }

private:
    SQLTextView &m_view;
};

SQLTextView::SQLTextView() : SQLView(Bare{}), m_gutter(new Gutter(*this)), m_completer(new Completer(*this))
{
    setAccessibleName("SQL editor");
    setCursorWidth(2);
    document()->setDocumentMargin(textMargin);
    document()->clearUndoRedoStacks();
    Theme::follow(this, [this] {
        setFont(EditorFont::current());
        setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(u' '));
        fitGutter();
    });

    m_flash.setStartValue(1.0);
    m_flash.setEndValue(0.0);
    m_flash.setDuration(450);
    m_flash.setEasingCurve(QEasingCurve::InQuad);
    connect(&m_flash, &QVariantAnimation::valueChanged, viewport(), qOverload<>(&QWidget::update));

    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(typingPause);
    connect(&m_typingPause, &QTimer::timeout, this, [this] { m_readStatements.start(); });

    connect(this, &SQLTextView::blockCountChanged, this, &SQLTextView::fitGutter);
    connect(&buffer(), &ScriptBuffer::loaded, this, [this] {
        fitGutter();
        refreshAll();
    });
    connect(&buffer(), &ScriptBuffer::changed, this, [this] {
        if (waitsForATypingPause() || !buffer().readsStatementsNear(statementProbe())
            || !buffer().readStatementsTowards(statementProbe(), typingBudget)) {
            m_readStatements.stop();
            m_typingPause.start();
        }
        refresh();
    });
    // A change that goes in by slices would make each slice read again from where it goes in, which in a long
    // statement is all that was read: the reading goes on once it is in.
    connect(&buffer(), &ScriptBuffer::replacingStarted, this, [this] { m_readStatements.stop(); });
    connect(this, &SQLTextView::cursorPositionChanged, this, &SQLTextView::refresh);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &SQLTextView::refreshAll);
}

void SQLTextView::refresh()
{
    // The edited rows and the caret repaint themselves; of the rest only what moved with the caret.
    const VisibleRows rows = visibleRows();
    if (!rows.empty())
        showCaretMarks(caretMarks(rows));
    if (lineNumbers(rows) != m_shownLineNumbers)
        m_gutter->update();
    if (!buffer().knowsStatementAt(statementProbe()) && !waitsForATypingPause() && !buffer().isReplacing())
        m_readStatements.start();
}

void SQLTextView::refreshAll()
{
    viewport()->update();
    refresh();
}

void SQLTextView::readStatements()
{
    if (buffer().isReplacing())
        return;
    if (!buffer().readStatementsTowards(statementProbe(), SliceTurn::budget(statementReadingBudget)))
        return m_readStatements.start();
    if (std::exchange(m_selectsStatementAt, std::nullopt) == selection().start && !textCursor().hasSelection())
        selectCurrentStatement();
    refresh();
}

void SQLTextView::selectCurrentStatement()
{
    // Not within the click, which lays out and paints the rows it selects.
    if (!buffer().knowsStatementAt(statementProbe())) {
        m_selectsStatementAt = selection().start;
        m_typingPause.stop();
        m_readStatements.start();
        return;
    }
    m_selectsStatementAt.reset();
    if (const auto span = currentStatementSpan())
        select(*span);
}

qsizetype SQLTextView::statementProbe() const
{
    const ScriptBuffer &script = buffer();
    const qsizetype caret = selection().start;
    const bool leadsAWord = caret < script.contentLength() && !script.contentAt(caret).isSpace();
    const bool looksAhead = caret == 0 || (leadsAWord && script.contentAt(caret - 1).isSpace());
    return looksAhead ? caret : caret - 1;
}

std::optional<SQL::StatementRange> SQLTextView::currentStatement() const
{
    return buffer().statementAt(statementProbe());
}

std::optional<TextSpan> SQLTextView::currentStatementSpan() const
{
    const auto statement = currentStatement();
    if (!statement)
        return std::nullopt;
    return codeSpan(*statement, [this](qsizetype at) { return buffer().contentAt(at); });
}

TextSpan SQLTextView::codeSpan(const SQL::StatementRange &statement, const std::function<QChar(qsizetype)> &unitAt)
{
    // Past its text lies only white space, which can go on for megabytes.
    TextSpan span{statement.codeLocation, statement.textEnd};
    while (span.length() > 0 && unitAt(span.end - 1).isSpace())
        --span.end;
    return span;
}

void SQLTextView::flashCurrentStatement()
{
    m_flash.stop();
    m_flash.start();
}

void SQLTextView::markMatches(const QString &text, Qt::CaseSensitivity sensitivity)
{
    if (text == m_marked && sensitivity == m_markedSensitivity)
        return;
    // Each key in the find field marks anew: only the marks on screen that change are repainted, those of a row as
    // one stretch of it.
    const VisibleRows rows = visibleRows();
    const std::vector<QRectF> shown = markedAreas(rows);
    m_marked = text;
    m_markedSensitivity = sensitivity;
    const std::vector<QRectF> marked = markedAreas(rows);
    std::map<int, QRect> changedRows;
    for (const auto &[areas, others] : {std::pair(&shown, &marked), std::pair(&marked, &shown)}) {
        for (const QRectF &area : *areas) {
            if (std::ranges::binary_search(*others, area, lessByCorners))
                continue;
            const QRect edges = area.toAlignedRect().adjusted(-1, -1, 1, 1);
            QRect &row = changedRows[edges.top()];
            row = row.united(edges);
        }
    }
    QRegion changed;
    for (const auto &[top, area] : changedRows)
        changed += area;
    viewport()->update(changed);
}

std::vector<QRectF> SQLTextView::markedAreas(const VisibleRows &rows) const
{
    std::vector<QRectF> areas;
    if (m_marked.isEmpty() || rows.empty())
        return areas;
    const TextSpan visible{rows.front().span.start, rows.back().span.end};
    const QStringMatcher marked(m_marked, m_markedSensitivity);
    for (auto match = buffer().find(marked, visible); match; match = buffer().find(marked, {match->end, visible.end}))
        std::ranges::move(areasOf(*match, rows), std::back_inserter(areas));
    std::ranges::sort(areas, lessByCorners);
    return areas;
}

void SQLTextView::paintUnderlay(QPainter &painter, const VisibleRows &rows, const QRegion &painted)
{
    // A short script is read within the paint, unless a long statement waits for a pause in the typing, or a change
    // still goes in.
    if (!waitsForATypingPause() && !buffer().isReplacing() && !buffer().knowsStatementAt(statementProbe())
        && (!buffer().readsStatementsNear(statementProbe())
            || !buffer().readStatementsTowards(statementProbe(), paintReadingBudget)))
        m_readStatements.start();
    const CaretMarks marks = caretMarks(rows);
    if (marks.statement) {
        const double flash = m_flash.state() == QAbstractAnimation::Running ? m_flash.currentValue().toDouble() : 0;
        Painting::box(painter, *marks.statement, 5, faded(Palette::accent(), 0.045 + 0.2 * flash),
                      faded(Palette::accent(), 0.28 + 0.4 * flash));
    }
    for (const QRect &area : marks.parentheses)
        Painting::box(painter, area, 2, Palette::fill(), Palette::border());
    // Marks that this paint found moved, such as a box whose statement it read, are shown whole: this paint shows
    // them where it reaches.
    showCaretMarks(marks, painted);

    for (const QRectF &area : markedAreas(rows))
        Painting::fillRounded(painter, area, 3, faded(Palette::warning(), 0.26));
}

SQLTextView::CaretMarks SQLTextView::caretMarks(const VisibleRows &rows) const
{
    CaretMarks marks;
    // Far into a long script the box waits for the statements before it to be read. While the statement that a key
    // changed is read again, the box stays where it was; a text that goes in anew has none until it is read.
    const qsizetype probe = statementProbe();
    const auto &boxed = m_caretMarks.boxed;
    if (buffer().knowsStatementAt(probe))
        marks.boxed = currentStatementSpan();
    else if (boxed && probe >= boxed->start && probe <= boxed->end && !buffer().isLoading() && !buffer().isReplacing())
        marks.boxed = boxed;
    if (marks.boxed)
        marks.statement = statementBox(*marks.boxed, rows);
    const TextSpan visible{rows.front().span.start, rows.back().span.end};
    if (!textCursor().hasSelection() && buffer().scansReach(visible.start)) {
        for (const TextSpan parenthesis : Highlighting::matchingParentheses(buffer(), selection().start, visible)) {
            for (const QRectF &area : areasOf(parenthesis, rows))
                marks.parentheses.push_back(area.toAlignedRect());
        }
    }
    return marks;
}

void SQLTextView::showCaretMarks(const CaretMarks &marks, const QRegion &painted)
{
    if (marks == m_caretMarks) {
        m_caretMarks.boxed = marks.boxed;
        return;
    }
    // Each where it was and where it is, with the edges that are drawn half a pixel or so beyond it.
    QRegion changed;
    const auto add = [&changed](const QRect &area) { changed += area.adjusted(-2, -2, 2, 2); };
    if (marks.statement != m_caretMarks.statement) {
        for (const auto &box : {marks.statement, m_caretMarks.statement}) {
            if (box)
                add(*box);
        }
    }
    if (marks.parentheses != m_caretMarks.parentheses) {
        std::ranges::for_each(marks.parentheses, add);
        std::ranges::for_each(m_caretMarks.parentheses, add);
    }
    viewport()->update(changed - painted);
    m_caretMarks = marks;
}

std::optional<QRect> SQLTextView::statementBox(TextSpan span, const VisibleRows &rows) const
{
    std::optional<double> top, bottom;
    for (const VisibleRow &row : rows) {
        if (row.span.start < span.end && row.span.end > span.start) {
            top = top.value_or(row.area.top());
            bottom = row.area.bottom();
        }
    }
    if (!top)
        return std::nullopt;
    // An edge that lies beyond the screen is drawn there.
    const int first = span.start < rows.front().span.start ? -textMargin : qRound(*top) - 1;
    const int last = span.end > rows.back().span.end ? height() + textMargin : qRound(*bottom) + 1;
    return QRect(3, first, viewport()->width() - 9, last - first);
}

SQLTextView::LineNumbers SQLTextView::lineNumbers(const VisibleRows &rows) const
{
    LineNumbers numbers{.current = buffer().lineNumber(textCursor().position())};
    for (const VisibleRow &row : rows) {
        if (row.startsLine)
            numbers.shown.emplace_back(row.lineNumber, row.area);
    }
    return numbers;
}

void SQLTextView::paintLineNumbers(QPainter &painter, const QRegion &painted)
{
    LineNumbers numbers = lineNumbers(visibleRows());
    painter.setFont(font());
    for (const auto &[number, area] : numbers.shown) {
        painter.setPen(number == numbers.current ? Palette::text() : faded(Palette::tertiary(), 0.8));
        painter.drawText(QRectF(0, area.top(), m_gutter->width() - gutterPadding, area.height()),
                         Qt::AlignRight | Qt::AlignTop, QString::number(number));
    }
    // A paint of a part of the gutter leaves the rest as it was.
    if ((QRegion(m_gutter->rect()) - painted).isEmpty())
        m_shownLineNumbers = std::move(numbers);
}

void SQLTextView::fitGutter()
{
    const qsizetype digits = std::max(qsizetype(3), QString::number(buffer().lineCount()).size());
    const int width = fontMetrics().horizontalAdvance(QString(digits, u'0')) + 2 * gutterPadding;
    if (width != viewportMargins().left())
        setViewportMargins(width, 0, 0, 0);
    m_gutter->setGeometry(0, 0, width, height());
}

void SQLTextView::resizeEvent(QResizeEvent *event)
{
    SQLView::resizeEvent(event);
    fitGutter();
    refreshAll();
}

bool SQLTextView::editLines(const QKeyEvent &event)
{
    using enum LineEdits::Command;
    const bool isPlain = !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool isReturn = isPlain && (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter);
    std::optional<LineEdits::Command> command;
    if (isPlain && event.key() == Qt::Key_Tab && !(event.modifiers() & Qt::ShiftModifier))
        command = indent;
    else if (isPlain && (event.key() == Qt::Key_Tab || event.key() == Qt::Key_Backtab))
        command = outdent;
    else if (event.key() == Qt::Key_Slash && event.modifiers() & Qt::ControlModifier)
        command = toggleComment;
    else if (!isReturn)
        return false;
    QTextCursor cursor = textCursor();
    if (command && LineEdits::editsOnAWorker(cursor)) {
        emit linesEditAsked(*command);
        return true;
    }
    // Each is an undo step of its own.
    buffer().endUndoStep();
    if (command)
        LineEdits::edit(buffer(), cursor, *command);
    else
        LineEdits::breakLine(buffer(), cursor);
    buffer().endUndoStep();
    setTextCursor(cursor);
    return true;
}

void SQLTextView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Undo))
        return undo();
    if (event->matches(QKeySequence::Redo))
        return redo();
    if (isReadOnly())
        return SQLView::keyPressEvent(event);
    if (m_completer->takeKey(*event) || editLines(*event))
        return;
    // Undo goes back a word at a time.
    if (event->key() == Qt::Key_Space && (selection().start == 0 || buffer().contentAt(selection().start - 1) != u' '))
        buffer().endUndoStep();
    m_completer->follow(*event, [&] { SQLView::keyPressEvent(event); });
}

void SQLTextView::selectForTripleClick(qsizetype position)
{
    select({position, position});
    selectCurrentStatement();
}

void SQLTextView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier))
        return SQLView::wheelEvent(event);
    m_zoomAngle += event->angleDelta().y();
    if (const int steps = m_zoomAngle / QWheelEvent::DefaultDeltasPerStep)
        EditorZoom::step(steps);
    m_zoomAngle %= QWheelEvent::DefaultDeltasPerStep;
}

} // namespace tovra
