#include "Tovra/Users/PrivilegeGrid.h"

#include "Tovra/Kit/Kit.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QStyleOptionButton>
#include <QToolTip>

namespace tovra {

namespace {

constexpr int narrowestColumn = 190;
constexpr int labelEnd = 8;
constexpr int rowSpacing = 4;
constexpr int indicatorGap = 6;

} // namespace

PrivilegeGrid::PrivilegeGrid(std::vector<Box> boxes) : m_boxes(std::move(boxes))
{
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName("Privileges");
    Theme::follow(this, [this] { measure(); });
}

int PrivilegeGrid::neededWidth() const
{
    // A changed box is semibold: the widest any label gets.
    QFont font = this->font();
    font.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const Box &box : m_boxes)
        widest = std::max(widest, metrics.horizontalAdvance(box.label));
    return style()->pixelMetric(QStyle::PM_IndicatorWidth) + indicatorGap + widest + labelEnd + 1;
}

void PrivilegeGrid::measure()
{
    int width = std::max(narrowestColumn, neededWidth());
    for (const PrivilegeGrid *peer : m_peers) {
        if (peer)
            width = std::max(width, peer->neededWidth());
    }
    for (PrivilegeGrid *grid : m_peers.empty() ? std::vector<QPointer<PrivilegeGrid>>{this} : m_peers) {
        if (grid && grid->m_columnWidth != width) {
            grid->m_columnWidth = width;
            grid->updateGeometry();
            grid->update();
        }
    }
}

void PrivilegeGrid::shareColumns(const std::vector<PrivilegeGrid *> &grids)
{
    for (PrivilegeGrid *grid : grids)
        grid->m_peers.assign(grids.begin(), grids.end());
    if (!grids.empty())
        grids.front()->measure();
}

void PrivilegeGrid::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measure();
}

void PrivilegeGrid::setState(const QString &name, bool checked, bool changed)
{
    for (Box &box : m_boxes) {
        if (box.name == name && (box.checked != checked || box.changed != changed)) {
            box.checked = checked;
            box.changed = changed;
            update();
        }
    }
}

int PrivilegeGrid::columns(int width) const
{
    return std::max(1, width / m_columnWidth);
}

int PrivilegeGrid::rowHeight() const
{
    return std::max(fontMetrics().height(), style()->pixelMetric(QStyle::PM_IndicatorHeight)) + 2;
}

int PrivilegeGrid::heightForWidth(int width) const
{
    const int perRow = columns(width);
    const int rows = int((qsizetype(m_boxes.size()) + perRow - 1) / perRow);
    return rows ? rows * rowHeight() + (rows - 1) * rowSpacing : 0;
}

QSize PrivilegeGrid::sizeHint() const
{
    return {3 * m_columnWidth, heightForWidth(3 * m_columnWidth)};
}

QSize PrivilegeGrid::minimumSizeHint() const
{
    return {m_columnWidth, heightForWidth(m_columnWidth)};
}

QRect PrivilegeGrid::boxRect(const QString &name) const
{
    const int perRow = columns(width());
    const int cell = width() / perRow;
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        if (m_boxes[i].name == name)
            return {int(i % size_t(perRow)) * cell, int(i / size_t(perRow)) * (rowHeight() + rowSpacing), cell,
                    rowHeight()};
    }
    return {};
}

int PrivilegeGrid::indexAt(const QPoint &point) const
{
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        if (boxRect(m_boxes[i].name).contains(point))
            return int(i);
    }
    return -1;
}

bool PrivilegeGrid::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (const int index = indexAt(help->pos()); index >= 0)
            QToolTip::showText(help->globalPos(), plainToolTip(m_boxes[size_t(index)].help), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void PrivilegeGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int indicator = style()->pixelMetric(QStyle::PM_IndicatorWidth);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        const Box &box = m_boxes[i];
        const QRect cell = boxRect(box.name);
        QStyleOptionButton option;
        option.initFrom(this);
        option.rect = QRect(cell.left(), cell.center().y() - indicator / 2, indicator, indicator);
        option.state = (box.checked ? QStyle::State_On : QStyle::State_Off)
                       | (isEnabled() ? QStyle::State_Enabled : QStyle::State_None);
        if (hasFocus() && int(i) == m_current && Painting::showsFocus(*this))
            option.state |= QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
        QFont font = this->font();
        font.setWeight(box.changed ? QFont::DemiBold : QFont::Normal);
        const QColor ink = !isEnabled() ? Palette::tertiary() : box.changed ? Palette::accent() : Palette::text();
        Painting::text(painter, cell.adjusted(indicator + indicatorGap, 0, -labelEnd, 0), box.label, font, ink);
    }
}

void PrivilegeGrid::mousePressEvent(QMouseEvent *event)
{
    if (const int index = indexAt(event->position().toPoint()); index >= 0 && event->button() == Qt::LeftButton) {
        m_current = index;
        toggle(index);
    }
}

void PrivilegeGrid::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_boxes.size());
    const int perRow = columns(width());
    const auto move = [&](int step) {
        m_current = std::clamp(m_current + step, 0, std::max(0, count - 1));
        update();
    };
    switch (event->key()) {
    case Qt::Key_Space:
        toggle(m_current);
        break;
    case Qt::Key_Left:
        move(-1);
        break;
    case Qt::Key_Right:
        move(1);
        break;
    case Qt::Key_Up:
        move(-perRow);
        break;
    case Qt::Key_Down:
        move(perRow);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PrivilegeGrid::toggle(int index)
{
    if (index < 0 || index >= int(m_boxes.size()) || !isEnabled())
        return;
    const Box &box = m_boxes[size_t(index)];
    if (m_toggled)
        m_toggled(box.name, !box.checked);
}

} // namespace tovra
