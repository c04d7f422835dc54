#include "Tovra/DataGrid/CellDelegate.h"

#include "Tovra/Kit/Painting.h"

namespace tovra {

namespace {

constexpr int linkWidth = 22;

double rowHeightFactor(GridDensity density)
{
    return density == GridDensity::compact ? 1.5 : density == GridDensity::comfortable ? 2.2 : 1.8;
}

QColor markColor(CellMark mark)
{
    switch (mark) {
    case CellMark::modified:
        // Opaque, since yellow over the selection would turn olive.
        return blended(Palette::base(), Palette::adaptive({255, 204, 0, 72}, {255, 176, 32, 64}, {255, 176, 32, 72}));
    case CellMark::deleted:
        return faded(Palette::danger(), 0.16);
    case CellMark::inserted:
        return faded(Palette::success(), 0.17);
    case CellMark::normal:
        break;
    }
    return Qt::transparent;
}

} // namespace

CellDelegate::CellDelegate(const GridModel &model, QObject *parent) : QAbstractItemDelegate(parent), m_model(model) {}

void CellDelegate::loadSettings()
{
    // The editor's size, grown with the text like the grid's headers around the cells.
    const int size = std::max(qRound((EditorFont::size() - 1) * Font::textScale()), 8);
    QFont font = EditorFont::current();
    font.setPixelSize(size);
    m_font = CellFont(font);
    font.setPixelSize(size - 1);
    font.setWeight(QFont::Medium);
    m_nullFont = CellFont(font);
    m_rowHeight = qRound(size * rowHeightFactor(currentGridDensity()));
}

int CellDelegate::contentWidth(int column) const
{
    constexpr int sampledRows = 60, sampledLength = 80;
    int width = 0;
    for (int row = 0; row < sampledRows; ++row) {
        const ResultState *state = m_model.stateAt(row, column);
        if (!state)
            break;
        const CellView bytes = state->bytes(row, column);
        width =
            std::max(width, m_font.width(bytes ? cellText(*bytes, state->type(row, column), sampledLength) : "NULL"));
    }
    return width + 32;
}

QRect CellDelegate::linkRect(const QRect &cell)
{
    return {cell.right() - linkWidth, cell.y(), linkWidth, cell.height()};
}

void CellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row(), column = index.column();
    const ResultState *state = m_model.stateAt(row, column);
    if (!state)
        return;
    const QRect &cell = option.rect;
    const CellMark mark = state->mark(row, column);
    if (mark != CellMark::normal)
        painter->fillRect(cell, markColor(mark));
    painter->fillRect(cell.right(), cell.y(), 1, cell.height(), Palette::gridLines());

    QRect area = cell.adjusted(padding, 0, -padding, 0);
    if (m_model.hasLink(row, column)) {
        const QRect link = linkRect(cell);
        const bool isNear = option.state & (QStyle::State_MouseOver | QStyle::State_Selected);
        Symbols::paint(*painter, "arrow.right.circle.fill", link, faded(Palette::accent(), isNear ? 1 : 0.55), 12);
        area.setRight(link.left());
    }

    const CellView bytes = state->bytes(row, column);
    const int visibleLength = std::clamp(area.width() / 4, 1, 500);
    const QColor ink = mark == CellMark::deleted ? Palette::secondary() : Palette::text();
    const int width = bytes
                          ? m_font.draw(*painter, area, cellText(*bytes, state->type(row, column), visibleLength), ink)
                          : m_nullFont.draw(*painter, area, "NULL", Palette::tertiary());
    if (mark == CellMark::deleted)
        painter->fillRect(area.x(), area.center().y() + 1, width, 1, ink);
    if ((option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Selected))
        Painting::strokeRounded(*painter, cell, 3, Palette::accent());
}

} // namespace tovra
