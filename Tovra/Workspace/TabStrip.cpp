#include "Tovra/Workspace/TabStrip.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Workspace/TabButton.h"

#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace tovra {

TabStrip::TabStrip(AppModel &app) : m_app(app), m_allTabs(named(iconButton("chevron.down", "All tabs"), "allTabs"))
{
    m_allTabs->withMenu([this](Menu &menu) {
        for (const TabButton *button : m_buttons) {
            menu.addChecked(button->title(), button->isActive(),
                            [this, tab = button->tab()] { m_app.activate(*tab.session, tab.tab); });
        }
    });
    m_allTabs->setParent(this);
    m_allTabs->hide();
    named(this, "tabStrip", "Tabs");
    Row row;
    m_row = static_cast<QBoxLayout *>(row.layout());
    m_row->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(row.spacing(2).widget());
    widget()->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setFrameShape(NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);

    for (const auto signal :
         {&AppModel::tabsChanged, &AppModel::activeConnectionChanged, &AppModel::connectionsChanged})
        connect(&app, signal, this, &TabStrip::refresh);
    refresh();
}

QSize TabStrip::sizeHint() const
{
    return {widget()->width(), Metrics::controlHeight()};
}

QSize TabStrip::minimumSizeHint() const
{
    return {0, Metrics::controlHeight()};
}

bool TabStrip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::Resize) {
        updateGeometry();
        showAllTabsButton();
    }
    return QScrollArea::eventFilter(watched, event);
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    revealActiveTab();
    showAllTabsButton();
}

void TabStrip::showAllTabsButton()
{
    // Once the layouts have settled, since the strip's own width follows its tabs' until there is no more room.
    QTimer::singleShot(0, this, [this] {
        if (m_allTabs->parentWidget() != this)
            m_allTabs->setVisible(widget()->width() > viewport()->width());
    });
}

void TabStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x() - delta.y());
}

void TabStrip::refresh()
{
    const std::vector<OpenTab> tabs = m_app.openTabs();
    // Tabs of a connection other than the active one always say whose they are.
    const bool showsConnection = std::ranges::any_of(
        tabs, [this](const OpenTab &tab) { return tab.session->profile().id != m_app.activeConnectionID(); });

    std::vector<TabButton *> unused = std::exchange(m_buttons, {});
    for (const OpenTab &tab : tabs) {
        const auto known = std::ranges::find(unused, tab, &TabButton::tab);
        TabButton *button = known == unused.end() ? new TabButton(m_app, tab) : *known;
        std::erase(unused, button);

        if (const int position = int(m_buttons.size()); m_row->indexOf(button) != position) {
            m_row->removeWidget(button);
            m_row->insertWidget(position, button);
        }
        m_buttons.push_back(button);
        button->refresh(showsConnection);
        button->show();
        if (button->isActive() && std::exchange(m_active, button) != button)
            QTimer::singleShot(0, this, &TabStrip::revealActiveTab);
    }
    for (TabButton *button : unused) {
        m_row->removeWidget(button);
        button->hide();
        button->deleteLater();
    }
}

void TabStrip::revealActiveTab()
{
    m_row->activate();
    if (!m_active)
        return;
    QScrollBar *bar = horizontalScrollBar();
    const int width = viewport()->width();
    const QRect active = m_active->geometry();
    int offset = bar->value();
    if (active.left() < offset || active.right() >= offset + width) {
        // From the first tab that leaves room for the active one, so that no tab is cut at the left either.
        offset = m_active->x();
        for (const TabButton *button : m_buttons) {
            if (button == m_active)
                break;
            if (button->x() + width > active.right()) {
                offset = button->x();
                break;
            }
        }
    }
    // Room after the last tab where the row would end too soon to start there; none once that is no longer needed.
    const int natural = widget()->width() - m_row->contentsMargins().right();
    if (const int room = offset > 0 ? std::max(0, offset + width - natural) : 0;
        room != m_row->contentsMargins().right()) {
        m_row->setContentsMargins(0, 0, room, 0);
        m_row->activate();
    }
    bar->setRange(0, std::max(0, widget()->width() - width));
    bar->setValue(offset);
}

} // namespace tovra
