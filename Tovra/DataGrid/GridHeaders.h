#pragma once

#include "Tovra/DataGrid/CellDelegate.h"

#include <QHeaderView>

namespace tovra {

/// A DataGrid's column names, with a key on those of the primary key and an arrow on the one it is sorted by.
class ColumnHeader : public QHeaderView
{
public:
    explicit ColumnHeader(const GridModel &model);

    void showSort(const std::optional<QString> &column, bool ascending);
    int titleWidth(int column) const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &area, int column) const override;

private:
    const GridModel &m_model;
    std::optional<QString> m_sortColumn;
    bool m_ascending = true;
};

/// A DataGrid's row numbers, which stay put while the columns scroll.
class Gutter : public QHeaderView
{
public:
    Gutter(const GridModel &model, const CellDelegate &cells);

    /// Follows the number of rows and the cells' font.
    void fit();

    QSize sizeHint() const override { return {minimumWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void paintSection(QPainter *painter, const QRect &area, int row) const override;

private:
    const GridModel &m_model;
    const CellDelegate &m_cells;
    CellFont m_font;
};

} // namespace tovra
