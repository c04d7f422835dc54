#pragma once

#include "Tovra/Model/ResultState.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace tovra {

/// Tells a DataGrid's view how many rows and columns a ResultState has, and what they are called.
class GridModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    /// Catches up with the state. Returns whether it has other columns than before.
    bool follow(ResultState *state);

    /// Null unless that cell exists.
    const ResultState *stateAt(int row, int column = 0) const;
    const QueryResult::Column &column(int index) const { return m_columns.at(index); }
    /// Whether the cell shows the button that follows its foreign key.
    bool hasLink(int row, int column) const;
    bool isLinkColumn(int column) const { return m_linkColumns.contains(column); }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_rowCount; }
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QString detail(int column) const;

    QPointer<ResultState> m_state;
    std::vector<QueryResult::Column> m_columns;
    std::set<qsizetype> m_linkColumns;
    int m_rowCount = 0;
};

/// A value on one line, cut to `length` characters. Only that much of it is decoded.
QString cellText(QByteArrayView bytes, ValueType type, qsizetype length = 500);

} // namespace tovra
