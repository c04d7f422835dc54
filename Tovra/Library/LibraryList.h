#pragma once

#include "Tovra/Kit/RowList.h"

#include <QUuid>

namespace tovra {

class SearchField;

/// A query or a folder in the library's lists. A folder is drawn as any `ListRow` is.
struct LibraryRow : ListRow
{
    struct Action
    {
        QString symbol;
        UIText toolTip;
        std::function<void()> run;
    };

    QStringList chips;             ///< after the title
    QString boundNote;             ///< with one, a plug follows the chips and has it as its tooltip
    std::vector<Action> actions;   ///< buttons at the right end
    std::optional<QUuid> queryID;  ///< with one, the row can be dragged
    std::optional<QString> folder; ///< with one, queries can be dropped on the row
    std::optional<QUuid> entryID;  ///< a history entry's, which the selection follows as entries come and go
};

/// The list of saved queries or of history entries. Its rows have buttons, and can be dragged onto folders.
class LibraryList : public RowList
{
    Q_OBJECT

public:
    /// Gets the dropped query and the folder, which is empty for the top level. Returns whether it took the drop.
    using DropHandler = std::function<bool(const QUuid &, const QString &)>;

    LibraryList();

    /// What a row stands for, which the current row follows as rows come and go.
    using Identity = std::tuple<std::optional<QUuid>, std::optional<QUuid>, std::optional<QString>>;

    /// The current row keeps its place.
    void setRows(std::vector<LibraryRow> rows);
    /// The same for a long list: a row is made only when it is needed, and `identity` tells what it stands for
    /// without making it. Both are called until the next `setRows`, so they hold what they read.
    void setRows(int count, std::function<LibraryRow(int)> rowAt, std::function<Identity(int)> identity);
    /// Null when there is no such row.
    const LibraryRow *libraryRow(int index) const;
    /// Where a row's button lies in the viewport.
    QRect actionArea(int index, int action) const;
    /// Without a handler nothing can be dropped.
    void setDropHandler(DropHandler handler);
    /// Lets Up, Down and the Return keys work the list from the field.
    void takeKeysFrom(SearchField &field);

signals:
    /// Return on the current row, or on the first when none is.
    void entered(int index);

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *) override { setDropRow(-1); }
    void dropEvent(QDropEvent *event) override;

private:
    class Delegate;

    void paintRow(QPainter &painter, int index, bool selected, bool hovered) const;
    const LibraryRow::Action *actionAt(const QPoint &point) const;
    QString toolTipAt(const QPoint &point) const;
    void enter();
    void dragRow(int index);
    void setDropRow(int index);

    int m_count = 0;
    std::function<LibraryRow(int)> m_rowAt;
    std::function<Identity(int)> m_identity;
    mutable std::unordered_map<int, LibraryRow> m_made;
    DropHandler m_onDrop;
    std::optional<QPoint> m_pressedAt;
    QPoint m_pointer;
    int m_dropRow = -1;
};

} // namespace tovra
