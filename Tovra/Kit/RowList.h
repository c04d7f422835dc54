#pragma once

#include "Tovra/Kit/Palette.h"
#include "Tovra/Kit/UIText.h"

#include <QListView>
#include <QStyledItemDelegate>

namespace tovra {

/// What one row of a list or tree shows. All of it is plain text, cut short when space is.
struct ListRow
{
    QString symbol;
    Ink tint; ///< the symbol's; without one it is quiet, and takes the accent in a selected row
    QString title;
    QString detail;               ///< quiet, after the title
    QString subtitle;             ///< quiet, on a second line
    QString trailing;             ///< quiet, at the right end
    Ink badge;                    ///< with one, `trailing` is a pill of that colour
    QString trailingSymbol;       ///< at the very end, in the accent: a check mark
    Ink trailingTint;             ///< the trailing symbol's, in place of the accent
    std::optional<bool> expanded; ///< with one, a chevron leads the row
    int indent = 0;
    bool heading = false; ///< a small title over a group; `RowList` never selects one
    bool isNote = false;  ///< with `heading`: a quiet remark instead, such as "No match"
    bool dimmed = false;
    bool accentBar = false; ///< at its right edge while it is selected: for the row of the page on screen
    bool monospaced = false;
    QString toolTip;

    int height() const;
    void paint(QPainter &painter, const QRect &area, bool selected, bool hovered) const;
};

/// Draws the rows of any list or tree view as `ListRow`s.
class RowDelegate : public QStyledItemDelegate
{
public:
    /// Without `heightAt`, a row's height is that of the row that `rowAt` makes.
    RowDelegate(QObject *parent, std::function<ListRow(const QModelIndex &)> rowAt,
                std::function<int(const QModelIndex &)> heightAt = {});

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    std::function<ListRow(const QModelIndex &)> m_rowAt;
    std::function<int(const QModelIndex &)> m_heightAt;
};

/// A list of `ListRow`s with one current row, over whatever surface lies behind it. Rows are known by their index.
/// For tens of thousands of rows of one line each, call `setUniformItemSizes(true)`.
class RowList : public QListView
{
    Q_OBJECT

public:
    RowList();

    /// Keeps the scroll position, and leaves no row current.
    void setRows(std::vector<ListRow> rows);
    /// The same, but a row is made only when it is needed. `rowAt` must stay valid until the next call, and so must
    /// `heightAt`, which gives a row's height without making all of it, when rows are many and of different heights.
    void setRows(int count, std::function<ListRow(int)> rowAt, std::function<int(int)> heightAt = {});
    int count() const;
    /// Draws the row again, for a change of its look that keeps its height.
    void updateRow(int index);
    /// Throws for an index out of range, such as the -1 of no current row.
    ListRow row(int index) const;
    /// The row at a point of the viewport, or -1.
    int rowAt(const QPoint &point) const { return indexAt(point).row(); }

    /// -1 for none.
    int currentRow() const;
    void setCurrentRow(int index);
    /// Moves to the next row below (1) or above (-1) that is no heading, if there is one.
    void step(int direction);
    /// True while `chosen` is delivered for a press of Return.
    bool isChoosingByKey() const { return m_choosingByKey; }

    /// Shown while there are no rows.
    void setPlaceholder(const UIText &text);
    /// For a list in a popover: the current row follows the pointer, and the focus stays in the search field.
    void behaveAsMenu();
    /// Space chooses the current row as Return does: for a list whose rows are ticked.
    void chooseOnSpace() { m_spaceChooses = true; }

    /// As tall as its rows, up to a point.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// A click on any row, headings included, or Return on the current one (or Space, see `chooseOnSpace`).
    /// By a click, or by Return; `isChoosingByKey` tells which while it is delivered.
    void chosen(int index);
    void doubleChosen(int index);
    /// The user made another row current.
    void currentRowChanged(int index);

protected:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    class Model;

    Model *m_model;
    bool m_choosingByKey = false;
    QString m_placeholder;
    bool m_followsPointer = false;
    bool m_spaceChooses = false;
    bool m_settingCurrent = false;
};

} // namespace tovra
