#pragma once

#include "Tovra/Editor/LineEdits.h"
#include "Tovra/Editor/SQLView.h"

#include <QTimer>
#include <QVariantAnimation>

namespace tovra {

class Completer;

/// The text area of an `SQLEditor`: line numbers, a box round the current statement, completion and the editing keys.
class SQLTextView : public SQLView
{
    Q_OBJECT

public:
    SQLTextView();

    Completer &completer() const { return *m_completer; }

    /// The statement that the caret is in or just behind.
    std::optional<SQL::StatementRange> currentStatement() const;
    /// Where that is looked for.
    qsizetype statementProbe() const;
    /// That statement from its first word to its last, as the box and a triple click take it.
    std::optional<TextSpan> currentStatementSpan() const;
    /// Of a statement of the content, from its code to the last of it that isn't white space.
    static TextSpan codeSpan(const SQL::StatementRange &statement, const std::function<QChar(qsizetype)> &unitAt);
    /// Lights the box up for a moment.
    void flashCurrentStatement();
    /// Whether the script up to the caret and the screen is still being read, a slice at a time, for the box and
    /// the colours.
    bool isReadingAhead() const { return waitsForATypingPause() || m_readStatements.isActive() || isScanningAhead(); }

    /// Marks every occurrence of the text. An empty one marks nothing.
    void markMatches(const QString &text, Qt::CaseSensitivity sensitivity);

public slots:
    /// Ask the editor, which keeps the history in the buffer; the base class's would ask the document, which keeps
    /// none. The keys ask too, also while the view is read-only.
    void undo() { emit undoRequested(); }
    void redo() { emit redoRequested(); }

signals:
    void undoRequested();
    void redoRequested();
    /// A line key over a selection too long to edit in the document at once: the editor edits the text on a worker.
    void linesEditAsked(LineEdits::Command command);

protected:
    void paintUnderlay(QPainter &painter, const VisibleRows &rows, const QRegion &painted) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    /// Selects the statement there.
    void selectForTripleClick(qsizetype position) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    class Gutter;

    /// What the underlay draws for where the caret is, in the viewport.
    struct CaretMarks
    {
        std::optional<QRect> statement; ///< the box round the current statement
        std::vector<QRect> parentheses; ///< round those that match beside the caret
        std::optional<TextSpan> boxed;  ///< the statement's span, as it was when it was last read

        bool operator==(const CaretMarks &other) const
        {
            return statement == other.statement && parentheses == other.parentheses;
        }
    };
    CaretMarks caretMarks(const VisibleRows &rows) const;
    /// Repaints the marks that differ from those shown, where they were and where they are, but for what a paint
    /// under way covers.
    void showCaretMarks(const CaretMarks &marks, const QRegion &painted = {});
    std::optional<QRect> statementBox(TextSpan span, const VisibleRows &rows) const;
    /// Where the marked matches lie on screen, in the order of their corners.
    std::vector<QRectF> markedAreas(const VisibleRows &rows) const;
    /// What the gutter draws: the line that holds the caret, and the number of each line that starts on screen
    /// with its row's area.
    struct LineNumbers
    {
        qsizetype current = 0;
        std::vector<std::pair<qsizetype, QRectF>> shown;

        bool operator==(const LineNumbers &) const = default;
    };
    LineNumbers lineNumbers(const VisibleRows &rows) const;
    void paintLineNumbers(QPainter &painter, const QRegion &painted);
    void fitGutter();
    /// Repaints what an edit or a caret move changed, beyond what the document repaints: the marks, and the gutter
    /// if its numbers moved or another line holds the caret.
    void refresh();
    void refreshAll();
    void readStatements();
    /// Selects the statement at the caret, as a triple click does. One that is still to be read is read a slice at a
    /// time between events, and selected then, unless the caret moved meanwhile.
    void selectCurrentStatement();
    bool waitsForATypingPause() const { return m_typingPause.isActive(); }
    bool editLines(const QKeyEvent &event);

    Gutter *m_gutter;
    Completer *m_completer;
    QVariantAnimation m_flash;
    QTimer m_typingPause;
    SliceTurn m_readStatements{[this] { readStatements(); }};
    CaretMarks m_caretMarks;
    LineNumbers m_shownLineNumbers; ///< as the gutter last drew them whole
    QString m_marked;
    Qt::CaseSensitivity m_markedSensitivity = Qt::CaseInsensitive;
    std::optional<qsizetype> m_selectsStatementAt; ///< the caret of a triple click whose statement is still read
    int m_zoomAngle = 0;
};

} // namespace tovra
