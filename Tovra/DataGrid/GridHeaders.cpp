#include "Tovra/DataGrid/GridHeaders.h"

#include "Tovra/Kit/Painting.h"

namespace tovra {

namespace {

QFont titleFont()
{
    return Font::kStyle(TextStyle::callout, QFont::DemiBold);
}

int markWidth()
{
    return scaled(16);
}

} // namespace

ColumnHeader::ColumnHeader(const GridModel &model) : QHeaderView(Qt::Horizontal), m_model(model)
{
    setSectionsMovable(true);
    setStretchLastSection(true);
    setMinimumSectionSize(40);
}

void ColumnHeader::showSort(const std::optional<QString> &column, bool ascending)
{
    m_sortColumn = column;
    m_ascending = ascending;
    viewport()->update();
}

int ColumnHeader::titleWidth(int column) const
{
    const QueryResult::Column &origin = m_model.column(column);
    return Painting::textWidth(origin.name, titleFont()) + 2 * CellDelegate::padding + 6
           + markWidth() * (origin.isPrimaryKey ? 2 : 1);
}

QSize ColumnHeader::sizeHint() const
{
    return {0, m_model.columnCount() > 0 ? scaled(28) : 0};
}

void ColumnHeader::paintSection(QPainter *painter, const QRect &area, int column) const
{
    QStyleOptionHeader option;
    option.rect = area;
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);

    const QueryResult::Column &origin = m_model.column(column);
    const bool isSorted = m_sortColumn == origin.name;
    QRect title = area.adjusted(CellDelegate::padding, 0, -CellDelegate::padding, 0);
    if (origin.isPrimaryKey) {
        Symbols::paint(*painter, "key.fill", {title.x(), title.y(), scaled(11), title.height()}, Palette::warning(),
                       scaled(11));
        title.adjust(markWidth(), 0, 0, 0);
    }
    const int width = Painting::text(*painter, title.adjusted(0, 0, isSorted ? -markWidth() : 0, 0), origin.name,
                                     titleFont(), isSorted ? Palette::text() : Palette::secondary());
    if (isSorted) {
        Symbols::paint(*painter, m_ascending ? "arrow.up" : "arrow.down",
                       {title.x() + width + 2, title.y(), markWidth(), title.height()}, Palette::accent(), scaled(11));
    }
}

Gutter::Gutter(const GridModel &model, const CellDelegate &cells)
    : QHeaderView(Qt::Vertical), m_model(model), m_cells(cells)
{
    setSectionsClickable(true);
    setSectionResizeMode(Fixed);
    setMinimumSectionSize(1);
}

void Gutter::fit()
{
    QFont font = m_cells.font().font();
    font.setPixelSize(font.pixelSize() - 2);
    if (font != m_font.font())
        m_font = CellFont(font);
    if (defaultSectionSize() != m_cells.rowHeight())
        setDefaultSectionSize(m_cells.rowHeight());
    const int width = std::max(34, m_font.width(QString::number(m_model.rowCount())) + 2 * CellDelegate::padding + 2);
    setFixedWidth(m_model.columnCount() > 0 ? width : 0);
    viewport()->update();
}

void Gutter::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    QPainter(viewport()).fillRect(0, length() - offset(), width(), height(), Palette::base());
}

void Gutter::paintSection(QPainter *painter, const QRect &area, int row) const
{
    const ResultState *state = m_model.stateAt(row);
    if (!state)
        return;
    const bool isSelected = state->selection().contains(row);
    const bool isInserted = state->mark(row, 0) == CellMark::inserted;
    painter->fillRect(area, Palette::base());
    painter->fillRect(area.right(), area.y(), 1, area.height(), Palette::line());

    const QString number = m_model.headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
    const int width = m_font.width(number);
    const QColor quiet = isSelected ? Palette::accent() : Palette::tertiary();
    m_font.draw(*painter, {area.right() - CellDelegate::padding - width, area.y(), width, area.height()}, number,
                isInserted ? Palette::success() : quiet);
}

} // namespace tovra
