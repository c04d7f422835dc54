#include "Tovra/DataGrid/GridModel.h"

#include "Tovra/Kit/UIText.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Catalog/TableInfo.h"

namespace tovra {

bool GridModel::follow(ResultState *state)
{
    static const QueryResult nothing;
    const std::vector<QueryResult::Column> &columns = (state ? state->rows().result : nothing).columns;
    const int rows = state ? int(state->rowCount()) : 0;
    const bool hasOtherColumns = columns != m_columns;
    m_state = state;
    m_linkColumns = state ? state->linkColumns() : std::set<qsizetype>();

    if (hasOtherColumns) {
        beginResetModel();
        m_columns = columns;
        m_rowCount = rows;
        endResetModel();
    } else if (rows > m_rowCount) {
        beginInsertRows({}, m_rowCount, rows - 1);
        m_rowCount = rows;
        endInsertRows();
    } else if (rows < m_rowCount) {
        beginRemoveRows({}, rows, m_rowCount - 1);
        m_rowCount = rows;
        endRemoveRows();
    }
    return hasOtherColumns;
}

const ResultState *GridModel::stateAt(int row, int column) const
{
    const bool exists =
        m_state && row >= 0 && row < m_state->rowCount() && column >= 0 && column < m_state->columnCount();
    return exists ? m_state.data() : nullptr;
}

bool GridModel::hasLink(int row, int column) const
{
    return isLinkColumn(column) && stateAt(row, column) && m_state->bytes(row, column)
           && m_state->mark(row, column) != CellMark::inserted;
}

int GridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant GridModel::data(const QModelIndex &index, int role) const
{
    if ((role != Qt::DisplayRole && role != Qt::AccessibleTextRole) || !stateAt(index.row(), index.column()))
        return {};
    const CellView bytes = m_state->bytes(index.row(), index.column());
    return bytes ? cellText(*bytes, m_state->type(index.row(), index.column())) : "NULL";
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical) {
        if (role != Qt::DisplayRole || !stateAt(section))
            return {};
        return m_state->mark(section, 0) == CellMark::inserted ? "+" : QString::number(section + 1);
    }
    if (!m_state || section < 0 || section >= std::min<qsizetype>(columnCount(), m_state->columnCount()))
        return {};
    if (role == Qt::ToolTipRole)
        return plainToolTip(detail(section));
    return role == Qt::DisplayRole ? column(section).name : QVariant();
}

QString GridModel::detail(int index) const
{
    const ColumnInfo *info = m_state->columnInfo(index);
    if (!info)
        return column(index).name;
    return column(index).name + " · " + info->type + (info->isPrimaryKey() ? " · PRIMARY KEY" : "");
}

QString cellText(QByteArrayView bytes, ValueType type, qsizetype length)
{
    // Far more than `length` characters need, and cut between two of them.
    qsizetype end = std::min(bytes.size(), length * 32);
    while (end > length && end < bytes.size() && (uchar(bytes[end]) & 0xC0) == 0x80)
        --end;
    return shortened(displayText(bytes.first(end), type), length).replace("\r\n", "\n").replace('\n', "⏎ ");
}

} // namespace tovra
