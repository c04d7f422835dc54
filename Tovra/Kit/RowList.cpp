#include "Tovra/Kit/RowList.h"

#include "Tovra/Kit/Painting.h"
#include "TovraCore/Base/Error.h"

#include <QHelpEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolTip>

namespace tovra {

namespace {

/// Takes a strip from the left or right of `area`, and the gap after it.
QRect takeLeft(QRect &area, int width, int gap)
{
    const QRect strip(area.left(), area.top(), width, area.height());
    area.setLeft(area.left() + width + gap);
    return strip;
}

QRect takeRight(QRect &area, int width)
{
    const QRect strip(area.right() + 1 - width, area.top(), width, area.height());
    area.setRight(area.right() - width - 8);
    return strip;
}

void paintTrailing(QPainter &painter, const ListRow &row, QRect &area)
{
    if (!row.trailingSymbol.isEmpty())
        Symbols::paint(painter, row.trailingSymbol, takeRight(area, Metrics::symbolSize()),
                       row.trailingTint ? row.trailingTint() : Palette::accent());
    if (row.trailing.isEmpty())
        return;
    if (row.badge) {
        const QSize size = Painting::pillSize(row.trailing);
        const QRect strip = takeRight(area, size.width());
        Painting::pill(painter, {{strip.left(), strip.top() + (strip.height() - size.height()) / 2}, size},
                       row.trailing, row.badge());
    } else {
        const QFont font = Font::kStyle(TextStyle::subheadline);
        const int width = std::min(Painting::textWidth(row.trailing, font), area.width() / 2);
        Painting::text(painter, takeRight(area, width), row.trailing, font, Palette::tertiary(), Qt::AlignRight);
    }
}

void paintTexts(QPainter &painter, const ListRow &row, QRect area)
{
    if (row.heading) {
        const QFont font =
            row.isNote ? Font::kStyle(TextStyle::callout) : Font::kStyle(TextStyle::subheadline, QFont::DemiBold);
        Painting::text(painter, area, row.title, font, Palette::secondary());
        return;
    }
    if (!row.subtitle.isEmpty()) {
        const int middle = area.center().y() + 2;
        Painting::text(painter, {area.left(), middle, area.width(), scaled(16)}, row.subtitle,
                       Font::kStyle(TextStyle::subheadline), Palette::secondary());
        area = {area.left(), middle - scaled(18), area.width(), scaled(18)};
    }
    const QFont font =
        row.monospaced ? Font::kStyle(TextStyle::callout, Font::Design::monospaced) : Font::kStyle(TextStyle::body);
    takeLeft(area, Painting::text(painter, area, row.title, font, Palette::text()), 8);
    if (area.width() > scaled(24))
        Painting::text(painter, area, row.detail, Font::kStyle(TextStyle::callout), Palette::tertiary());
}

} // namespace

int ListRow::height() const
{
    return scaled(subtitle.isEmpty() ? 28 : 44);
}

void ListRow::paint(QPainter &painter, const QRect &area, bool selected, bool hovered) const
{
    const QRect face = area.adjusted(6, 1, -6, -1);
    if (selected)
        Painting::fillRounded(painter, face, Metrics::controlRadius, Palette::selection());
    else if (hovered && (!heading || expanded))
        Painting::fillRounded(painter, face, Metrics::controlRadius, Palette::hover());
    if (selected && accentBar)
        Painting::fillRounded(painter, QRect(face.right() - 2, face.top() + 5, 3, face.height() - 10), 1.5,
                              Palette::accent());

    painter.save();
    painter.setOpacity(dimmed ? 0.5 : 1);
    QRect content = face.adjusted(8 + indent * scaled(14), 0, -8, 0);
    if (expanded) {
        Symbols::paint(painter, *expanded ? "chevron.down" : "chevron.right", takeLeft(content, scaled(10), 6),
                       Palette::secondary(), scaled(10));
    }
    if (!symbol.isEmpty()) {
        const int size = heading ? scaled(12) : Metrics::symbolSize();
        const QColor color = tint ? tint() : selected ? Palette::accent() : Palette::secondary();
        Symbols::paint(painter, symbol, takeLeft(content, size, heading ? 6 : 9), color, size);
    }
    paintTrailing(painter, *this, content);
    paintTexts(painter, *this, content);
    painter.restore();
}

RowDelegate::RowDelegate(QObject *parent, std::function<ListRow(const QModelIndex &)> rowAt,
                         std::function<int(const QModelIndex &)> heightAt)
    : QStyledItemDelegate(parent), m_rowAt(std::move(rowAt)), m_heightAt(std::move(heightAt))
{}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    m_rowAt(index).paint(*painter, option.rect, option.state & QStyle::State_Selected,
                         option.state & QStyle::State_MouseOver);
    if (option.state & QStyle::State_HasFocus && option.state & QStyle::State_KeyboardFocusChange)
        Painting::focusRing(*painter, option.rect.adjusted(6, 1, -6, -1), Metrics::controlRadius);
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    return {1, m_heightAt ? m_heightAt(index) : m_rowAt(index).height()};
}

bool RowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                            const QModelIndex &index)
{
    QToolTip::showText(event->globalPos(), index.isValid() ? plainToolTip(m_rowAt(index).toolTip) : QString(),
                       view->viewport(), option.rect);
    return true;
}

class RowList::Model : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    void reset(int newCount, std::function<ListRow(int)> newRowAt, std::function<int(int)> newHeightAt)
    {
        beginResetModel();
        count = newCount;
        rowAt = std::move(newRowAt);
        heightAt = std::move(newHeightAt);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : count; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? rowAt(index.row()).title : QVariant();
    }

    int count = 0;
    std::function<ListRow(int)> rowAt;
    std::function<int(int)> heightAt;
};

RowList::RowList() : m_model(new Model(this))
{
    setModel(m_model);
    setItemDelegate(new RowDelegate(
        this, [this](const QModelIndex &index) { return row(index.row()); },
        [this](const QModelIndex &index) {
            return m_model->heightAt ? m_model->heightAt(index.row()) : row(index.row()).height();
        }));
    setFrameShape(NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(ScrollPerPixel);
    setEditTriggers(NoEditTriggers);
    setViewportMargins(0, 4, 0, 4);
    viewport()->setAutoFillBackground(false);
    // Rows stand from the top, so a list made taller or shorter keeps what it drew; see `viewportEvent`.
    setAttribute(Qt::WA_StaticContents);
    viewport()->setAttribute(Qt::WA_StaticContents);

    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit chosen(index.row()); });
    connect(this, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!row(index.row()).heading)
            emit doubleChosen(index.row());
    });
    connect(&Theme::shared(), &Theme::changed, this, &RowList::scheduleDelayedItemsLayout);
}

void RowList::setRows(std::vector<ListRow> rows)
{
    const int count = int(rows.size());
    setRows(count, [rows = std::move(rows)](int index) { return rows[size_t(index)]; });
}

void RowList::setRows(int count, std::function<ListRow(int)> rowAt, std::function<int(int)> heightAt)
{
    m_model->reset(count, std::move(rowAt), std::move(heightAt));
    updateGeometry();
}

int RowList::count() const
{
    return m_model->count;
}

void RowList::updateRow(int index)
{
    update(m_model->index(index));
}

ListRow RowList::row(int index) const
{
    if (index < 0 || index >= m_model->count)
        throw Error(QString("There is no row %1 among %2.").arg(index).arg(m_model->count));
    return m_model->rowAt(index);
}

int RowList::currentRow() const
{
    return selectionModel()->hasSelection() ? currentIndex().row() : -1;
}

void RowList::setCurrentRow(int index)
{
    const QScopedValueRollback quiet(m_settingCurrent, true);
    selectionModel()->setCurrentIndex(m_model->index(index), QItemSelectionModel::ClearAndSelect);
}

void RowList::step(int direction)
{
    int index = currentRow() + direction;
    while (index >= 0 && index < count() && row(index).heading)
        index += direction;
    if (index < 0)
        return scrollToTop();
    if (index < count()) {
        setCurrentRow(index);
        emit currentRowChanged(index);
    }
}

void RowList::setPlaceholder(const UIText &text)
{
    m_placeholder = text;
    viewport()->update();
}

void RowList::behaveAsMenu()
{
    m_followsPointer = true;
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

QSize RowList::sizeHint() const
{
    const int tallest = scaled(320);
    int height = count() == 0 ? scaled(56) : 0;
    for (int index = 0; index < count() && height < tallest; ++index)
        height += row(index).height();
    return {scaled(240), std::min(height, tallest) + 8};
}

QSize RowList::minimumSizeHint() const
{
    return {scaled(80), scaled(28) + 8};
}

void RowList::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QListView::selectionChanged(selected, deselected);
    if (m_settingCurrent || selected.isEmpty())
        return;
    const int index = selected.first().top();
    if (row(index).heading)
        step(1);
    else
        emit currentRowChanged(index);
}

void RowList::paintEvent(QPaintEvent *event)
{
    if (count() > 0)
        return QListView::paintEvent(event);
    QPainter painter(viewport());
    painter.setFont(Font::kStyle(TextStyle::callout));
    painter.setPen(Palette::secondary());
    const QRect area(12, 0, viewport()->width() - 24, std::min(viewport()->height(), scaled(120)));
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_placeholder);
}

void RowList::focusInEvent(QFocusEvent *event)
{
    // Qt's view repaints all of itself as the focus comes and goes, for styles that draw a view without the focus in
    // other colours. A row here looks the same either way but for the ring around the current one, so only that row
    // is repainted. As in Qt's view, a list entered by the keyboard without a current row takes its first.
    if (!currentIndex().isValid() && event->reason() != Qt::MouseFocusReason && count() > 0) {
        const bool scrolls = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(m_model->index(0), QItemSelectionModel::NoUpdate);
        setAutoScroll(scrolls);
    }
    update(currentIndex());
}

void RowList::focusOutEvent(QFocusEvent *)
{
    update(currentIndex());
}

bool RowList::viewportEvent(QEvent *event)
{
    // Rows span the width, and the note of an empty list stands in the middle.
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width() || count() == 0)
            viewport()->update();
    }
    return QListView::viewportEvent(event);
}

void RowList::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        step(key == Qt::Key_Up ? -1 : 1);
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter || (key == Qt::Key_Space && m_spaceChooses))
             && event->modifiers() == Qt::NoModifier && currentRow() >= 0) {
        const QScopedValueRollback byKey(m_choosingByKey, true);
        emit chosen(currentRow());
    } else
        QListView::keyPressEvent(event);
}

void RowList::mousePressEvent(QMouseEvent *event)
{
    const int index = rowAt(event->pos());
    if (index >= 0 && !row(index).heading)
        QListView::mousePressEvent(event);
    else if (index >= 0 && event->button() == Qt::LeftButton)
        emit chosen(index);
}

void RowList::mouseMoveEvent(QMouseEvent *event)
{
    const int index = rowAt(event->pos());
    if (index < 0 || row(index).heading)
        return;
    if (!m_followsPointer)
        return QListView::mouseMoveEvent(event);
    setAutoScroll(false);
    setCurrentRow(index);
    setAutoScroll(true);
}

} // namespace tovra
