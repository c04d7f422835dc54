#pragma once

#include "Tovra/Editor/SliceTurn.h"

#include <QPlainTextDocumentLayout>

#include <functional>

namespace tovra {

/// Lays out the lines of a script's document, wrapped at the width given, only when they are asked for: a new width,
/// font or tab width, or an edit, costs no more than the lines on screen, however long the script is. Lines laid out
/// before such a change are laid out anew when asked for, and forgotten a slice at a time between events meanwhile.
/// A line not yet laid out counts as one row. It keeps a line's user state, which nothing else may use. Owned by its
/// document; main thread.
class ScriptLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    explicit ScriptLayout(QTextDocument &document);

    /// The width that lines wrap at, with the document's margins. At zero nothing wraps.
    qreal width() const { return m_width; }
    void setWidth(qreal width);

    /// Tells whether a line ends inside a word that the next line goes on with, as a piece of a long line does. The
    /// rows of such lines are as long as one another, as where a word wraps, rather than each ending in a short one.
    void setEndsInsideAWord(std::function<bool(const QTextBlock &)> endsInsideAWord)
    {
        m_endsInsideAWord = std::move(endsInsideAWord);
    }

    /// For a document that another thread fills while this is its layout: meanwhile it hears nothing of the
    /// filling and reads nothing of the document, and `filled`, called once the document is back with the main
    /// thread, takes every line as new.
    void startFilling()
    {
        m_isFilling = true;
        m_forget.stop();
    }
    void filled();
    /// Stops forgetting lines between events, for a document that goes.
    void stop() { m_forget.stop(); }

    QRectF blockBoundingRect(const QTextBlock &block) const override;
    QSizeF documentSize() const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    /// The width of a row, without the margins.
    qreal lineWidth() const;
    /// Lays the line out unless it is laid out at the present width.
    void layOut(const QTextBlock &block) const;
    /// Lays out the rows as wide as the width lets them, or of at most that many columns each, the first few of them
    /// one wider; returns how many there are.
    int layOutRows(QTextLayout &layout, int columns = 0, int wider = 0) const;
    void tellSize() const;
    /// Lines laid out until now are laid out anew when they are asked for.
    void forgetAll();
    void forgetOldWidths();

    qreal m_width = 0;
    int m_blockCount = 1;
    int m_generation = 0; ///< of the width and the type, which each line laid out keeps as its user state
    int m_forgetFrom = 0; ///< the first line that may still be laid out in an older generation
    SliceTurn m_forget{[this] { forgetOldWidths(); }};
    bool m_isFilling = false;
    mutable bool m_isTelling = false;
    mutable bool m_hasGrown = false;
    std::function<bool(const QTextBlock &)> m_endsInsideAWord;
};

} // namespace tovra
