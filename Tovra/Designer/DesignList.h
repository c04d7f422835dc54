#pragma once

#include "Tovra/Kit/UIText.h"
#include "Tovra/Model/DesignState.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace tovra {

class Button;

/// What a cell of a designer list holds, and so how it is shown and edited.
enum class CellKind {
    text,     ///< typed in place
    monoText, ///< the same, in the code font
    type,     ///< a column type: typed, or chosen from a menu
    check,
    menu,         ///< a click offers the choices
    chips,        ///< names in order; a click adds or removes one
    defaultValue, ///< a column's default: its kind from a menu, its text typed
    remove,       ///< a trash symbol that removes the row
};

struct CellColumn
{
    UIText title;
    CellKind kind;
    int width; ///< scaled with the text; 0 takes what is left
};

/// The rows of one part of a design (columns, indexes or foreign keys) as cells. Edits go straight into the design.
class DesignRows : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct Choices
    {
        QStringList items;
        QString current;
    };

    DesignRows(DesignState &state, std::vector<CellColumn> columns);

    DesignState &state() const { return m_state; }
    const std::vector<CellColumn> &cellColumns() const { return m_columns; }
    CellKind kind(int column) const { return m_columns[size_t(column)].kind; }

    virtual QString text(int row, int column) const = 0;
    virtual void setText(int row, int column, const QString &text);
    virtual bool isChecked(int row, int column) const;
    virtual void setChecked(int row, int column, bool checked);
    virtual Choices choices(int row, int column) const;
    virtual void choose(int row, int column, const QString &item);
    /// A chips cell: the names it holds, and those it may hold.
    virtual QStringList chips(int row, int column) const;
    virtual QStringList chipChoices(int row, int column) const;
    virtual void setChips(int row, int column, const QStringList &names);
    virtual void removeRowAt(int row) = 0;
    virtual bool isEditable(int row, int column) const;
    /// The status dot of a row: none, or a colour and what it means.
    virtual std::optional<std::pair<QColor, QString>> dot(int row) const;

    /// Adds a name to the chips, or takes it away.
    void toggleChip(int row, int column, const QString &name);

    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

protected:
    /// Starts again from the design, as after a revert or a load.
    void reload();

private:
    DesignState &m_state;
    std::vector<CellColumn> m_columns;
};

/// Paints the cells of a `DesignRows` and edits them in place.
class DesignDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    /// Escape in a cell puts the design back as it was when the cell's editing began.
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    mutable QPointer<QWidget> m_editor;
    mutable std::optional<TableDesign> m_before;
};

/// A designer list: a table of cells with a header, rows that can be dragged to a new place when the model can
/// move them, and a menu or an editor a click away. The arrows walk its cells, Space or Return opens a cell's editor
/// or menu or ticks its box, and Tab leaves it.
class DesignList : public QTableView
{
    Q_OBJECT

public:
    explicit DesignList(DesignRows *rows, bool movable = false);

    DesignRows *rows() const { return m_rows; }
    /// -1 for none.
    int selectedRow() const;
    void selectRow(int row);
    /// Opens the menu of a menu, chips or default cell, as a click does.
    void openMenu(const QModelIndex &index);

signals:
    /// The row under the selection changed, or went.
    void selectedRowChanged(int row);

protected:
    void dropEvent(QDropEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyTheme();
    void sizeColumns();

    DesignRows *m_rows;
};

/// Gives a section's add button the key ⌥⌘A, while its list is on screen. A row added takes the focus in its first
/// cell either way.
void bindAddKey(DesignList *list, Button *add, const UIText &tip);

} // namespace tovra
