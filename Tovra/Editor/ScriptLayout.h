#pragma once

#include <QPlainTextDocumentLayout>
#include <QTimer>

namespace tovra {

/// Lays a script's lines out as the plain text layout does, wrapped at the width of the view, but keeps no account
/// of the widest line. The base class finds that one anew whenever it narrows, by giving every line of the script a
/// layout, and a view that wraps has no use for it. Main thread.
class ScriptLayout : public QPlainTextDocumentLayout
{
    Q_OBJECT

public:
    /// Lines wrap at the width of `viewport`, as the view tells the base class.
    ScriptLayout(QTextDocument &document, const QWidget &viewport);

    QRectF blockBoundingRect(const QTextBlock &block) const override;

protected:
    void documentChanged(int from, int removed, int added) override;

private:
    void layOut(const QTextBlock &block) const;

    const QWidget &m_viewport;
    int m_blockCount = 1; ///< as the base class last heard
    /// Lines that take more rows or fewer change the size once the view is done asking.
    mutable QTimer m_sizeChanged;
};

} // namespace tovra
