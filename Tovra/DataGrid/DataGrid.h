#pragma once

#include "Tovra/Model/ResultState.h"
#include "TovraCore/Export/ExportFormat.h"

#include <QPointer>
#include <QTableView>

namespace tovra {

class CellDelegate;
class ColumnHeader;
class GridModel;
class Menu;
class TextField;

/// The one grid for rows of data. It shows a ResultState, and selects, edits and follows keys through it.
/// Columns are counted as in the result, whatever order the user has dragged them into.
class DataGrid : public QTableView
{
    Q_OBJECT

public:
    struct Position
    {
        int row = 0;
        int column = 0;

        bool operator==(const Position &) const = default;
    };

    /// Gets the selected rows, or nothing for all of them.
    using ExportHandler = std::function<void(const std::optional<RowSet> &rows)>;

    explicit DataGrid(ResultState *state = nullptr);
    ~DataGrid() override;

    /// Null shows nothing, as does a state that has been deleted.
    void setState(ResultState *state);
    ResultState *state() const { return m_state; }

    /// Makes the headers clickable. Sorting is the caller's work.
    void onSort(std::function<void(const QString &column)> sort);
    void showSort(const std::optional<QString> &column, bool ascending);
    /// Adds the export items to the context menu.
    void onExport(ExportHandler handler) { m_onExport = std::move(handler); }

    /// Opens the cell's editor. A cell of rows that can't be edited is copied instead.
    void beginEditing(Position cell);
    void copyValue(Position cell);

    /// In the viewport.
    QRect cellRect(Position cell) const;
    /// Where the button that follows the cell's foreign key is; empty when it has none.
    QRect linkRect(Position cell) const;
    std::vector<Position> visibleLinks() const;

    void keyboardSearch(const QString &) override {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    int sizeHintForColumn(int column) const override;

private:
    enum class Fit { exactly, widenOnly };

    void applyTheme();
    void refresh();
    /// Leaves alone those that the user has sized.
    void fitColumns(Fit fit);
    void showSelection();
    RowSet selectedRows() const;
    std::optional<Position> cellAt(const QPoint &point) const;
    std::optional<Position> linkAt(const QPoint &point) const;
    std::optional<Position> currentCell() const;

    void placeEditor();
    void endEditing(bool stages);
    bool handleEditorKey(const QKeyEvent &event);

    void buildMenu(Menu &menu, const QPoint &point, bool isOnCells);
    void addCopyItems(Menu &menu, const std::optional<Position> &cell);
    void addEditItems(Menu &menu, Position cell);
    void copyRows(const RowSet &rows, ExportFormat format, bool headers);
    void copySelection(bool headers);
    void copyColumn(int column);
    /// Puts the text that `make` gives on the clipboard, then tells `then`. Unless `isAtOnce`, it is made on a
    /// worker, and the window goes on meanwhile.
    void copy(bool isAtOnce, std::function<QString()> make, std::function<void(const QString &)> then = {});

    QPointer<ResultState> m_state;
    GridModel *m_model;
    CellDelegate *m_cells;
    ColumnHeader *m_header;
    TextField *m_editor;
    std::optional<Position> m_editing;
    std::optional<Position> m_pressedLink;
    ExportHandler m_onExport;
    Task m_copying;
    std::vector<int> m_fittedWidths;
    bool m_hasNewRows = false;
    bool m_hasStripes = true;
    bool m_isFollowingState = false;
    bool m_isDrawn = false; ///< the viewport was drawn since it was last shown
};

} // namespace tovra
