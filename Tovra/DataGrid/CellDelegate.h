#pragma once

#include "Tovra/DataGrid/CellFont.h"
#include "Tovra/DataGrid/GridModel.h"

#include <QAbstractItemDelegate>

namespace tovra {

/// Paints a DataGrid's cells straight from their bytes.
class CellDelegate : public QAbstractItemDelegate
{
public:
    static constexpr int padding = 8;

    CellDelegate(const GridModel &model, QObject *parent);

    /// Reads the editor's font and the grid's density again.
    void loadSettings();
    const CellFont &font() const { return m_font; }
    int rowHeight() const { return m_rowHeight; }
    /// The width that the column's first values ask for.
    int contentWidth(int column) const;
    static QRect linkRect(const QRect &cell);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, m_rowHeight}; }

private:
    const GridModel &m_model;
    CellFont m_font;
    CellFont m_nullFont;
    int m_rowHeight = 0;
};

} // namespace tovra
