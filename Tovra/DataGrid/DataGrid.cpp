#include "Tovra/DataGrid/DataGrid.h"

#include "Tovra/DataGrid/GridHeaders.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"

#include <QApplication>
#include <QHelpEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>

namespace tovra {

DataGrid::DataGrid(ResultState *state)
    : m_model(new GridModel(this)), m_cells(new CellDelegate(*m_model, this)), m_header(new ColumnHeader(*m_model)),
      m_editor(new TextField)
{
    named(this, "grid", "Rows");
    setHorizontalHeader(m_header);
    setVerticalHeader(new Gutter(*m_model, *m_cells));
    setItemDelegate(m_cells);
    setModel(m_model);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerPixel);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);

    named(m_editor, "cellEditor", "Cell value")->setParent(viewport());
    m_editor->hide();
    m_editor->installEventFilter(this);

    // A click on a header sorts; left alone, it would also select every row.
    disconnect(m_header, SIGNAL(sectionPressed(int)), this, nullptr);
    disconnect(m_header, SIGNAL(sectionEntered(int)), this, nullptr);
    // A resized column is drawn again a turn later; a viewport not drawn since it was shown is drawn whole anyway,
    // as when the page shows and the last column stretches to its width, and would be drawn twice.
    disconnect(m_header, SIGNAL(sectionResized(int, int, int)), this, SLOT(columnResized(int, int, int)));
    connect(m_header, &QHeaderView::sectionResized, this, [this](int column, int oldWidth, int newWidth) {
        if (m_isDrawn)
            columnResized(column, oldWidth, newWidth);
        else
            updateGeometries();
        placeEditor();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { placeEditor(); });

    setContextMenu(this, [this](Menu &menu, const QPoint &point) { buildMenu(menu, point, true); });
    setContextMenu(verticalHeader(), [this](Menu &menu, const QPoint &point) { buildMenu(menu, point, false); });
    addFocusShortcut(this, "⌘C", [this] { copySelection(Settings::shared().get(Preferences::copyHeaders)); });
    addFocusShortcut(this, "⇧⌘C", [this] { copySelection(true); });
    addFocusShortcut(this, "⌥⌘C", [this] {
        if (const std::optional<Position> cell = currentCell())
            copyValue(*cell);
    });

    Theme::follow(this, [this] { applyTheme(); });
    setState(state);
}

DataGrid::~DataGrid()
{
    setState(nullptr);
    m_editor->removeEventFilter(this);
}

void DataGrid::setState(ResultState *state)
{
    if (state && state == m_state)
        return;
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    endEditing(true);
    m_state = state;
    m_hasNewRows = true;
    if (state) {
        connect(state, &ResultState::rowsReplaced, this, [this] {
            endEditing(false);
            m_hasNewRows = true;
        });
        connect(state, &ResultState::editorsMustFinish, this, [this] { endEditing(true); });
        connect(state, &ResultState::changed, this, &DataGrid::refresh);
        connect(state, &QObject::destroyed, this, [this] { setState(nullptr); });
    }
    refresh();
    scrollToTop();
}

void DataGrid::onSort(std::function<void(const QString &)> sort)
{
    m_header->setSectionsClickable(true);
    connect(m_header, &QHeaderView::sectionClicked, this,
            [this, sort = std::move(sort)](int column) { sort(m_model->column(column).name); });
}

void DataGrid::showSort(const std::optional<QString> &column, bool ascending)
{
    m_header->showSort(column, ascending);
}

void DataGrid::applyTheme()
{
    m_cells->loadSettings();
    m_hasStripes = Settings::shared().get(Preferences::gridStripes);
    m_editor->setFont(m_cells->font().font());

    // The rows' backgrounds are painted from edge to edge, before the cells.
    QPalette colors;
    colors.setColor(QPalette::Base, Palette::base());
    colors.setColor(QPalette::Highlight, Qt::transparent);
    setPalette(colors);
    m_editor->setPalette(QApplication::palette());

    fitColumns(Fit::exactly);
    refresh();
    placeEditor();
}

void DataGrid::refresh()
{
    const QScopedValueRollback following(m_isFollowingState, true);
    if (m_model->follow(m_state)) {
        for (int column = 0; column < m_model->columnCount(); ++column)
            m_header->moveSection(m_header->visualIndex(column), column);
        m_fittedWidths.clear();
        horizontalScrollBar()->setValue(0);
    }
    if (std::exchange(m_hasNewRows, false))
        fitColumns(Fit::widenOnly);
    auto *gutter = static_cast<Gutter *>(verticalHeader());
    const int gutterWidth = gutter->minimumWidth();
    gutter->fit();
    if (gutter->minimumWidth() != gutterWidth)
        updateGeometries();
    showSelection();
    viewport()->update();
}

void DataGrid::fitColumns(Fit fit)
{
    const int count = m_model->columnCount();
    m_fittedWidths.resize(count);
    // A section resized, even to the width it had, makes the view repaint all of its cells once more after this
    // paint: so the header is left alone unless a width changes.
    std::vector<int> wanted(count);
    bool changes = false;
    for (int column = 0; column < count; ++column) {
        const int fitted = m_fittedWidths[column];
        wanted[column] = std::clamp(std::max(sizeHintForColumn(column), fit == Fit::widenOnly ? fitted : 0), 96, 360);
        changes = changes || wanted[column] != fitted;
    }
    if (!changes)
        return;
    m_header->setStretchLastSection(false);
    for (int column = 0; column < count; ++column) {
        int &fitted = m_fittedWidths[column];
        if (const bool isSizedByUser = fitted != 0 && fitted != columnWidth(column); isSizedByUser)
            continue;
        fitted = wanted[column];
        m_header->resizeSection(column, fitted);
    }
    m_header->setStretchLastSection(true);
}

int DataGrid::sizeHintForColumn(int column) const
{
    return std::max(m_header->titleWidth(column), m_cells->contentWidth(column));
}

RowSet DataGrid::selectedRows() const
{
    RowSet rows;
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        for (int row = range.top(); range.left() == 0 && row <= range.bottom(); ++row)
            rows.insert(rows.end(), row);
    }
    return rows;
}

void DataGrid::showSelection()
{
    if (!m_state || m_state->selection() == selectedRows())
        return;
    const RowSet &rows = m_state->selection();
    QItemSelection selection;
    for (auto next = rows.begin(); next != rows.end();) {
        const int first = int(*next);
        int last = first;
        while (++next != rows.end() && *next == last + 1)
            ++last;
        selection.select(m_model->index(first, 0), m_model->index(last, m_model->columnCount() - 1));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    if (!rows.empty() && !rows.contains(currentIndex().row())) {
        const int column = m_header->logicalIndex(std::max(0, m_header->visualIndexAt(0)));
        updateGeometries();
        selectionModel()->setCurrentIndex(m_model->index(int(*rows.begin()), column), QItemSelectionModel::NoUpdate);
    }
}

void DataGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    if (m_state && !m_isFollowingState)
        m_state->setSelection(selectedRows());
}

QRect DataGrid::cellRect(Position cell) const
{
    return visualRect(m_model->index(cell.row, cell.column));
}

QRect DataGrid::linkRect(Position cell) const
{
    return m_model->hasLink(cell.row, cell.column) ? CellDelegate::linkRect(cellRect(cell)) : QRect();
}

std::vector<DataGrid::Position> DataGrid::visibleLinks() const
{
    std::vector<Position> links;
    for (int row = rowAt(0); row >= 0 && row < m_model->rowCount() && rowViewportPosition(row) < viewport()->height();
         ++row) {
        for (int column = 0; column < m_model->columnCount(); ++column) {
            if (linkRect({row, column}).intersects(viewport()->rect()))
                links.push_back({row, column});
        }
    }
    return links;
}

std::optional<DataGrid::Position> DataGrid::cellAt(const QPoint &point) const
{
    const QModelIndex index = indexAt(point);
    return index.isValid() ? std::optional(Position{index.row(), index.column()}) : std::nullopt;
}

std::optional<DataGrid::Position> DataGrid::linkAt(const QPoint &point) const
{
    const std::optional<Position> cell = cellAt(point);
    return cell && linkRect(*cell).contains(point) ? cell : std::nullopt;
}

std::optional<DataGrid::Position> DataGrid::currentCell() const
{
    if (!m_state || m_state->selection().empty())
        return std::nullopt;
    const QModelIndex current = currentIndex();
    if (m_state->selection().contains(current.row()))
        return Position{current.row(), current.column()};
    return Position{int(*m_state->selection().begin()), 0};
}

void DataGrid::paintEvent(QPaintEvent *event)
{
    if (m_state && m_state->columnCount() > 0) {
        QPainter painter(viewport());
        const QColor selected = faded(Palette::accent(), hasFocus() || m_editing ? 0.2 : 0.13);
        const int height = m_cells->rowHeight(), offset = verticalOffset();
        for (int row = (offset + event->rect().top()) / height; row * height - offset <= event->rect().bottom();
             ++row) {
            const QRect band(0, row * height - offset, viewport()->width(), height);
            if (m_state->selection().contains(row))
                painter.fillRect(band, selected);
            else if (m_hasStripes && row % 2 == 1 && row < m_state->rowCount())
                painter.fillRect(band, Palette::stripe());
        }
        painter.fillRect(0, m_model->rowCount() * height - offset - 1, viewport()->width(), 1, Palette::gridLines());
    }
    QTableView::paintEvent(event);
}

bool DataGrid::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        m_isDrawn = false;
    else if (event->type() == QEvent::Paint)
        m_isDrawn = true;
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), linkAt(help->pos()) ? "Open the referenced row" : "", viewport());
    return true;
}

void DataGrid::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool isPlain = !(event->modifiers() & ~Qt::KeypadModifier);
    const std::optional<Position> cell = currentCell();
    if (key == Qt::Key_Space && isPlain)
        emit AppEvents::shared().toggleInspector();
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && isPlain && cell)
        beginEditing(*cell);
    else if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && cell && !m_editing && !event->isAutoRepeat())
        m_state->deleteRows(m_state->selection());
    else
        QTableView::keyPressEvent(event);
}

void DataGrid::mousePressEvent(QMouseEvent *event)
{
    endEditing(true);
    m_pressedLink = event->button() == Qt::LeftButton ? linkAt(event->pos()) : std::nullopt;
    QTableView::mousePressEvent(event);
}

void DataGrid::mouseMoveEvent(QMouseEvent *event)
{
    viewport()->setCursor(linkAt(event->pos()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void DataGrid::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    if (const std::optional<Position> link = std::exchange(m_pressedLink, {}); link && link == linkAt(event->pos()))
        m_state->follow(link->row, link->column);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const std::optional<Position> cell = cellAt(event->pos());
    if (cell && event->button() == Qt::LeftButton && !linkAt(event->pos()))
        beginEditing(*cell);
}

} // namespace tovra
