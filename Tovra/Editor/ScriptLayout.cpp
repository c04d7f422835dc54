#include "Tovra/Editor/ScriptLayout.h"

#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace tovra {

namespace {

/// The width of a line when nothing wraps.
constexpr qreal unwrapped = 1e6;
constexpr std::chrono::milliseconds forgetBudget{6};

/// Whether the line's rows are those of its text in that generation of the width and the type.
bool isLaidOut(const QTextBlock &block, int generation)
{
    const QTextLayout &layout = *block.layout();
    if (layout.lineCount() == 0 || block.userState() != generation)
        return false;
    const QTextLine last = layout.lineAt(layout.lineCount() - 1);
    return last.textStart() + last.textLength() == block.length() - 1;
}

} // namespace

ScriptLayout::ScriptLayout(QTextDocument &document)
    : QPlainTextDocumentLayout(&document), m_blockCount(document.blockCount())
{}

void ScriptLayout::setWidth(qreal width)
{
    if (width == m_width)
        return;
    m_width = width;
    forgetAll();
    tellSize();
}

void ScriptLayout::filled()
{
    // The lines of a new document count as one row each, and none is laid out.
    m_isFilling = false;
    m_blockCount = document()->blockCount();
    tellSize();
    emit update();
}

void ScriptLayout::forgetAll()
{
    ++m_generation;
    m_forgetFrom = 0;
    m_forget.start();
    emit update();
}

void ScriptLayout::forgetOldWidths()
{
    // Clearing leaves no rows of an older width for the caret to move by, and it creates no layout where there is
    // none. A line that has more than one row has a layout; it counts as one row again until it is laid out.
    const std::chrono::milliseconds budget = SliceTurn::budget(forgetBudget);
    QElapsedTimer clock;
    clock.start();
    bool hasShrunk = false;
    QTextBlock block = document()->findBlockByNumber(m_forgetFrom);
    for (int count = 1; block.isValid(); block = block.next(), ++count) {
        if (count % 4096 == 0 && clock.elapsed() >= budget.count()) {
            m_forgetFrom = block.blockNumber();
            m_forget.start();
            break;
        }
        if (block.lineCount() == 1) {
            block.clearLayout();
        } else if (block.lineCount() > 1 && !isLaidOut(block, m_generation)) {
            block.clearLayout();
            block.setLineCount(1);
            hasShrunk = true;
        }
    }
    if (hasShrunk)
        tellSize();
}

qreal ScriptLayout::lineWidth() const
{
    return m_width > 0 ? std::max(m_width - 2 * document()->documentMargin(), 0.0) : unwrapped;
}

void ScriptLayout::layOut(const QTextBlock &block) const
{
    if (isLaidOut(block, m_generation))
        return;
    QTextLayout &layout = *block.layout();
    layout.setTextOption(document()->defaultTextOption());
    const int rows = layOutRows(layout);
    // Each piece of a long word would end in a short row, where a wrap goes on. So the rows of all its pieces are as
    // long as one another, as many as a piece takes at this width.
    const QTextBlock previous = block.previous();
    const bool endsInside = m_endsInsideAWord && m_endsInsideAWord(block);
    const bool goesOn = m_endsInsideAWord && previous.isValid() && m_endsInsideAWord(previous);
    if (rows > 1 && m_width > 0 && (endsInside || goesOn)) {
        const int piece = (endsInside ? block : previous).length() - 1;
        int most = 0;
        for (int row = 0; row < rows; ++row)
            most = std::max(most, layout.lineAt(row).textLength());
        const int pieceRows = (piece + most - 1) / most;
        layOutRows(layout, piece / pieceRows, piece % pieceRows);
    }
    QTextBlock(block).setUserState(m_generation);
    if (const int rows = block.isVisible() ? layout.lineCount() : 0; rows != block.lineCount()) {
        QTextBlock(block).setLineCount(rows);
        tellSize();
    }
}

int ScriptLayout::layOutRows(QTextLayout &layout, int columns, int wider) const
{
    const qreal margin = document()->documentMargin();
    const qreal lineWidth = this->lineWidth();
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        if (columns > 0)
            line.setNumColumns(columns + (line.lineNumber() < wider), lineWidth);
        else
            line.setLineWidth(lineWidth);
        line.setPosition({margin, height});
        height += line.height() + (line.leading() < 0 ? qCeil(line.leading()) : 0);
    }
    layout.endLayout();
    return layout.lineCount();
}

void ScriptLayout::tellSize() const
{
    // Whoever hears of it may ask for more lines, which are told of once it returns.
    m_hasGrown = true;
    if (std::exchange(m_isTelling, true))
        return;
    while (std::exchange(m_hasGrown, false))
        emit const_cast<ScriptLayout *>(this)->documentSizeChanged(documentSize());
    m_isTelling = false;
}

QRectF ScriptLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid())
        return {};
    layOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

QSizeF ScriptLayout::documentSize() const
{
    return {m_width, qreal(document()->lineCount())};
}

void ScriptLayout::documentChanged(int from, int removed, int added)
{
    // Unlike the base class, which lays an edited line out at once: a long line would be laid out for every slice
    // of a load, and many lines for every change of font.
    if (m_isFilling)
        return;
    const QTextDocument &document = *this->document();
    // A new font, tab width or margin changes every line but none of the text.
    if (from == 0 && removed == 0 && added >= document.characterCount() - 1 && document.blockCount() == m_blockCount)
        return forgetAll();
    const QTextBlock last =
        document.findBlock(std::clamp(from + removed + added - 1, from, document.characterCount() - 1));
    bool hasGrown = std::exchange(m_blockCount, document.blockCount()) != m_blockCount;
    // An edit within a line laid out at this width, which keeps as many rows, repaints that line alone: it is laid out
    // now, as painting it would. With as many lines as before, an edit whose new text lies in one line took no break
    // out either.
    if (const QTextBlock edited = document.findBlock(from); !hasGrown && edited.isValid()
                                                            && edited.contains(std::max(from, from + added - 1))
                                                            && edited.userState() == m_generation) {
        const int rows = edited.lineCount();
        QTextBlock(edited).clearLayout();
        layOut(edited);
        if (edited.lineCount() == rows)
            return emit updateBlock(edited);
        return emit update();
    }
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next()) {
        block.clearLayout();
        if (block.isVisible() && block.lineCount() == 0) {
            block.setLineCount(1);
            hasGrown = true;
        }
        if (block == last || !last.isValid())
            break;
    }
    if (hasGrown)
        tellSize();
    emit update();
}

} // namespace tovra
