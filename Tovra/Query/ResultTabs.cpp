#include "Tovra/Query/ResultTabs.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/QueryResults.h"
#include "TovraCore/Base/Text.h"

#include <QToolTip>

namespace tovra {

namespace {

constexpr int padding = 10, wordGap = 6, tabGap = 2;

QFont titleFont()
{
    return Font::kStyle(TextStyle::callout, QFont::Medium);
}

QFont detailFont()
{
    return Font::kStyle(TextStyle::subheadline);
}

} // namespace

QString rowSummary(const StatementResult &result)
{
    if (result.result().isResultSet())
        return counted(result.result().rowCount(), "row");
    return counted(result.result().affectedRows.value_or(0), "row") + " affected";
}

QString timeSummary(const StatementResult &result)
{
    const double seconds = result.result().elapsed;
    return seconds < 1 ? QString::number(std::max(1, qRound(seconds * 1000))) + " ms"
                       : QString::number(seconds, 'f', 2) + " s";
}

ResultTabs::ResultTabs(QueryResults &results)
    : m_results(results), m_allResults(named(iconButton("chevron.down", "All results"), "allResults"))
{
    m_allResults->setParent(this);
    m_allResults->hide();
    m_allResults->withMenu([this](Menu &menu) {
        for (qsizetype index = 0; index < std::ssize(m_tabs); ++index) {
            const Tab &tab = m_tabs[size_t(index)];
            menu.addChecked((tab.number.isEmpty() ? QString() : tab.number + "  ") + tab.title + " · " + tab.detail,
                            index == m_results.selectedIndex(), [this, index] { m_results.select(index); });
        }
    });
    named(this, "resultTabs", "Results");
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    Theme::follow(this, [this] { refresh(); });
}

void ResultTabs::refresh()
{
    m_tabs.clear();
    int left = 0;
    for (qsizetype index = 0; index < m_results.count(); ++index) {
        const StatementResult &result = m_results.at(index);
        Tab tab{m_results.count() > 1 ? grouped(result.statementNumber()) : QString(), shortened(result.title(), 28),
                rowSummary(result) + " · " + timeSummary(result), left};
        tab.width = 2 * padding + Painting::textWidth(tab.title, titleFont()) + wordGap
                    + Painting::textWidth(tab.detail, detailFont());
        if (!tab.number.isEmpty())
            tab.width += Painting::textWidth(tab.number, detailFont()) + wordGap;
        tab.hasEdits = result.edits().hasChanges();
        left += tab.width + tabGap;
        m_tabs.push_back(std::move(tab));
    }
    if (!m_tabs.empty()) {
        // A little of the neighbours stays in view, to show that there are more.
        const Tab &selected = m_tabs[m_results.selectedIndex()];
        const int peek = std::clamp((width() - selected.width) / 2, 0, scaled(40));
        scrollTo(std::min(std::max(m_offset, selected.left + selected.width + peek - width()), selected.left - peek));
    }
    // Not before the owner has placed it.
    if (m_allResults->parentWidget() != this)
        m_allResults->setVisible(extent() > width());
    update();
}

QStringList ResultTabs::titles() const
{
    QStringList titles;
    for (const Tab &tab : m_tabs)
        titles << tab.title + ' ' + tab.detail;
    return titles;
}

QRect ResultTabs::tabRect(qsizetype index) const
{
    const int tall = scaled(24);
    return {m_tabs.at(index).left - m_offset, (height() - tall) / 2, m_tabs.at(index).width, tall};
}

qsizetype ResultTabs::tabAt(const QPoint &point) const
{
    for (qsizetype index = 0; index < std::ssize(m_tabs); ++index) {
        if (tabRect(index).contains(point))
            return index;
    }
    return -1;
}

void ResultTabs::scrollTo(int offset)
{
    m_offset = std::clamp(offset, 0, std::max(0, extent() - width()));
    update();
}

QSize ResultTabs::sizeHint() const
{
    return {scaled(200), scaled(34)};
}

bool ResultTabs::event(QEvent *event)
{
    if (event->type() == QEvent::HoverMove)
        update();
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    if (const qsizetype index = tabAt(help->pos()); index >= 0)
        QToolTip::showText(help->globalPos(), plainToolTip(shortened(m_results.at(index).result().sql, 400)), this,
                           tabRect(index));
    return true;
}

void ResultTabs::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qsizetype hovered = underMouse() ? tabAt(mapFromGlobal(QCursor::pos())) : -1;
    for (qsizetype index = 0; index < std::ssize(m_tabs); ++index) {
        const Tab &tab = m_tabs[index];
        QRect area = tabRect(index);
        if (!area.intersects(rect()))
            continue;
        const bool isSelected = index == m_results.selectedIndex();
        if (isSelected || index == hovered)
            Painting::fillRounded(painter, area, Metrics::controlRadius,
                                  isSelected ? Palette::fill() : Palette::hover());
        if (isSelected && Painting::showsFocus(*this))
            Painting::focusRing(painter, area, Metrics::controlRadius);

        area.setLeft(area.left() + padding);
        const auto write = [&](const QString &text, const QFont &font, const QColor &color) {
            if (!text.isEmpty())
                area.setLeft(area.left() + Painting::text(painter, area, text, font, color) + wordGap);
        };
        write(tab.number, detailFont(), isSelected ? Palette::accent() : Palette::tertiary());
        write(tab.title, titleFont(),
              tab.hasEdits ? Palette::warning()
              : isSelected ? Palette::text()
                           : Palette::secondary());
        write(tab.detail, detailFont(), isSelected ? Palette::secondary() : Palette::tertiary());
    }
    fadeCutEnds(painter);
}

void ResultTabs::fadeCutEnds(QPainter &painter) const
{
    const auto fade = [&](int from, int to) {
        QLinearGradient gradient(from, 0, to, 0);
        gradient.setStops({{0, Palette::panel()}, {1, faded(Palette::panel(), 0)}});
        painter.fillRect(std::min(from, to), 0, std::abs(to - from), height(), gradient);
    };
    if (m_offset > 0)
        fade(0, scaled(28));
    if (m_offset + width() < extent())
        fade(width(), width() - scaled(28));
}

void ResultTabs::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_results.select(tabAt(event->pos()));
}

void ResultTabs::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)
        m_results.select(m_results.selectedIndex() + (event->key() == Qt::Key_Left ? -1 : 1));
    else
        QWidget::keyPressEvent(event);
}

void ResultTabs::wheelEvent(QWheelEvent *event)
{
    scrollTo(m_offset - event->angleDelta().x() - event->angleDelta().y());
}

} // namespace tovra
