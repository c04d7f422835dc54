#pragma once

#include "Tovra/Editor/ScriptBuffer.h"

#include <QPlainTextEdit>
#include <QTextLine>
#include <QTimer>

namespace tovra {

class ScriptLayout;

/// Highlighted SQL in a well, to read, select and copy. Only what is on screen is ever coloured.
/// Use `text` and `setText`: the base class's plain text is not exact.
class SQLView : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit SQLView(const QString &text = {});
    ~SQLView() override;

    QString text() const { return m_buffer.text(); }
    void setText(const QString &text);
    /// Makes it as tall as its text, up to that many rows, whenever its text, width or font changes.
    SQLView *fitLines(int most);

    ScriptBuffer &buffer() const { return m_buffer; }
    /// Whether it is still reading the script up to what is on screen, a slice at a time, to colour it.
    bool isScanningAhead() const { return m_scanAhead.isActive(); }
    /// The colour that the text at the position shows in, as its line was last painted; invalid for plain text.
    QColor colorAt(qsizetype position) const;
    TextSpan selection() const;
    void select(TextSpan span);
    /// The line of the script that holds the position, across the soft breaks that part it, with its line break.
    TextSpan lineAround(qsizetype position) const;
    /// The word that a double click there selects, whole where soft breaks part it; empty where there is none.
    TextSpan wordAround(qsizetype position) const;
    /// What a drag of the selection carries. Dropped back into this view while the text and the selection stay as
    /// they are, it moves the selection to the drop point, unless Ctrl asks for a copy; the caller owns it.
    QMimeData *dragData();

protected:
    /// One row of text on screen; a wrapped line has several.
    struct VisibleRow
    {
        TextSpan span;
        QRectF area; ///< in the viewport
        QTextLine line;
        qsizetype lineNumber = 0; ///< of the script's line, from 1
        bool startsLine = false;  ///< whether it is the first row of that line
    };
    using VisibleRows = std::vector<VisibleRow>;

    /// For a subclass that sets its own font and frame.
    struct Bare
    {};
    explicit SQLView(Bare);

    VisibleRows visibleRows() const;
    /// Where the span lies on screen, row by row.
    static std::vector<QRectF> areasOf(TextSpan span, const VisibleRows &rows);
    static std::optional<QRectF> areaOf(TextSpan span, const VisibleRow &row);
    /// What lies behind the text, within a paint of the region. There is at least one row.
    virtual void paintUnderlay(QPainter &, const VisibleRows &, const QRegion &) {}
    /// Selects what a triple click at the position takes: its line.
    virtual void selectForTripleClick(qsizetype position) { select(lineAround(position)); }

    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    /// Puts the dropped text in through the buffer, which takes a long one in by slices, and selects it.
    void dropEvent(QDropEvent *event) override;
    /// Takes a drag of text without reading it, as the text of a long selection is made while the drag goes on.
    bool canInsertFromMimeData(const QMimeData *source) const override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    class MouseSelection;

    /// The last line that shows on screen with the first one, or about.
    QTextBlock lastShownBlock(const QTextBlock &first) const;
    /// Colours the lines from `first` to `last`, within a paint of the region.
    void colorLines(int first, int last, const QRegion &painted);
    /// Paints the selection behind the text, whose colours it keeps, and the text with the caret over it.
    void paintSelection(QPainter &painter, const VisibleRows &rows) const;
    void paintText(QPainter &painter, QRect exposed);
    void scanAhead();
    /// How many rows the text takes at the present width, counting no further than `most`.
    int wrappedRows(int most) const;
    void fit();
    /// Puts what the key would in place of a long selection, by slices as a long change goes in, which the base
    /// class would take out at once; returns whether it did.
    bool replaceLongSelection(const QKeyEvent &event);
    bool hasLongSelection() const;
    /// Puts the text in place of the selection, as an undo step of its own, and the caret behind it.
    void putOverSelection(const QString &text);
    /// Moves the span, whose exact text the drag carries, to the position as one edit: the text between them and the
    /// span change places.
    void moveText(TextSpan span, qsizetype to, const QMimeData &dragged);
    /// The same as two edits, for a short span far from the position.
    void moveFarOff(TextSpan span, qsizetype to);
    /// Selects from one offset into `text` to another once the change under way is in, or at once.
    void selectOnceIn(qsizetype start, qsizetype end);
    /// Cut, which takes a long selection out by slices.
    void cutSelection();
    /// Deletes to the edge of a word that soft breaks part, for a key that deletes a word; returns whether it did.
    bool deletePartedWord(const QKeyEvent &event);
    /// Scrolls the row that holds the position to the top.
    void showAtTop(int position);
    /// Tells the layout where the words that soft breaks part are.
    void tellWords(ScriptLayout &layout);
    /// An empty document laid out as this view's is, for the buffer to fill.
    QTextDocument *newDocument();
    /// Shows the buffer's new document in place of the old one, which holds the same text.
    void showNewDocument();
    /// Follows the document's edits, for what the document itself doesn't repaint or resize.
    void listenTo(QTextDocument &document);
    /// While a change goes in by slices, the screen shows it a few times a second rather than after each slice.
    void holdPaintsOfChange();
    void releasePaintsOfChange();
    /// Shows the text as it stands, in a pass of the background turns of its own.
    void showChange();

    ScriptBuffer &m_buffer;
    MouseSelection *m_mouse;
    /// Shows each new document first, while it is empty, so that this view takes it without laying out every line.
    QPlainTextEdit *m_firstViewer = nullptr;
    SliceTurn m_scanAhead{[this] { scanAhead(); }};
    QTimer m_showsChange;
    SliceTurn m_showChange{[this] { showChange(); }, SliceTurn::Pass::own};
    /// The selection that a drag carries, and the edits of the text it was made of.
    struct Dragged
    {
        QPointer<const QMimeData> data;
        TextSpan span;
        quint64 edits = 0;
    };
    Dragged m_dragged;
    QMetaObject::Connection m_selectsOnceIn;
    bool m_isInWell = false;
    int m_fitLines = 0;
};

} // namespace tovra
