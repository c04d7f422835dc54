#include "Tovra/Editor/ScriptLayout.h"

#include <QTextBlock>
#include <QTextLayout>
#include <QWidget>

#include <climits>

namespace tovra {

ScriptLayout::ScriptLayout(QTextDocument &document, const QWidget &viewport)
    : QPlainTextDocumentLayout(&document), m_viewport(viewport)
{
    m_sizeChanged.setSingleShot(true);
    m_sizeChanged.setInterval(0);
    connect(&m_sizeChanged, &QTimer::timeout, this, [this] { emit documentSizeChanged(documentSize()); });
}

QRectF ScriptLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (block.isValid() && block.layout()->lineCount() == 0)
        layOut(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void ScriptLayout::layOut(const QTextBlock &block) const
{
    const QTextDocument &document = *this->document();
    const qreal margin = document.documentMargin();
    const qreal width = (m_viewport.width() > 0 ? qreal(m_viewport.width()) : qreal(INT_MAX)) - 2 * margin;
    QTextLayout &layout = *block.layout();
    layout.setTextOption(document.defaultTextOption());
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(width);
        line.setPosition({margin, height});
        height += line.height() + (line.leading() < 0 ? qCeil(line.leading()) : 0);
    }
    layout.endLayout();
    const int rows = block.isVisible() ? layout.lineCount() : 0;
    if (block.lineCount() != rows) {
        QTextBlock(block).setLineCount(rows);
        m_sizeChanged.start();
    }
}

void ScriptLayout::documentChanged(int from, int removed, int added)
{
    const QTextDocument &document = *this->document();
    const QTextBlock line = document.findBlock(from);
    const bool isInOneLine = line == document.findBlock(std::max(0, from + removed + added - 1))
                             && document.blockCount() == m_blockCount && line.isValid() && line.length() > 0;
    if (!isInOneLine) {
        QPlainTextDocumentLayout::documentChanged(from, removed, added);
        m_blockCount = document.blockCount();
        return;
    }
    // An edit within a line, as the base class takes it.
    const qreal height = blockBoundingRect(line).height();
    QTextBlock(line).clearLayout();
    if (blockBoundingRect(line).height() == height)
        emit updateBlock(line);
    else
        emit update();
}

} // namespace tovra
