#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/GridModel.h"
#include "Tovra/DataGrid/ValueViewer.h"
#include "Tovra/Kit/Fields.h"

#include <QKeyEvent>

namespace tovra {

void DataGrid::beginEditing(Position cell)
{
    endEditing(true);
    const auto [row, column] = cell;
    if (!m_model->stateAt(row, column) || m_state->isBusy())
        return;
    if (!m_state->isEditable() || !m_state->edits().isEditable(column))
        return copyValue(cell);
    if (!m_state->canEdit(row, column))
        return;
    if (!fitsInField(*m_state, row, column))
        return ValueViewer::open(this, *m_state, row, column);

    const QModelIndex index = m_model->index(row, column);
    setCurrentIndex(index);
    scrollTo(index);
    m_editing = cell;
    const std::optional<QString> text = m_state->value(row, column);
    m_editor->setPlaceholderText(text ? "" : "NULL");
    m_editor->setText(text.value_or(QString()));
    m_editor->selectAll();
    placeEditor();
    m_editor->show();
    m_editor->setFocus();
}

void DataGrid::placeEditor()
{
    if (m_editing)
        m_editor->setGeometry(cellRect(*m_editing));
}

void DataGrid::endEditing(bool stages)
{
    const std::optional<Position> cell = std::exchange(m_editing, std::nullopt);
    if (!cell)
        return;
    if (m_editor->hasFocus())
        setFocus();
    m_editor->hide();
    if (stages && m_state && m_editor->isModified()
        && m_editor->text() != m_state->value(cell->row, cell->column).value_or(QString()))
        m_state->edit(cell->row, cell->column, m_editor->text());
}

bool DataGrid::handleEditorKey(const QKeyEvent &event)
{
    Position next = *m_editing;
    switch (event.key()) {
    case Qt::Key_Escape:
        endEditing(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backtab:
        endEditing(true);
        return true;
    case Qt::Key_Tab:
        endEditing(true);
        while (++next.column < m_state->columnCount()) {
            if (m_state->canEdit(next.row, next.column) && fitsInField(*m_state, next.row, next.column)) {
                beginEditing(next);
                break;
            }
        }
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        endEditing(true);
        return false;
    default:
        return false;
    }
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_editor)
        return QTableView::eventFilter(watched, event);
    if (m_editing && event->type() == QEvent::KeyPress)
        return handleEditorKey(*static_cast<QKeyEvent *>(event));
    if (event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            endEditing(true);
    }
    return false;
}

} // namespace tovra
