#include "Tovra/Workspace/TabHost.h"

#include "Tovra/Kit/FocusKeeper.h"
#include "Tovra/Kit/Layout.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Workspace/TabContent.h"

#include <QApplication>
#include <QStackedLayout>

namespace tovra {

namespace {

/// Deletes a page that is no longer shown, later, since it may be the caller. A child that ends marks the room it
/// had to be drawn again, hidden or not; this one gives it up first, so that the tab shown now is drawn only once.
void dropPage(QWidget *page)
{
    page->setGeometry({});
    page->deleteLater();
}

} // namespace

TabHost::TabHost(AppModel &app) : m_app(app), m_stack(new QStackedLayout(this)), m_blank(new QWidget)
{
    setObjectName("tabHost");
    m_stack->addWidget(m_blank);
    connect(&app, &AppModel::liveTabsChanged, this, &TabHost::dropUnusedPages);
    connect(&app, &AppModel::liveTabRetargeted, this, [this](const LiveTabKey &from, const LiveTabKey &to) {
        if (QWidget *stale = m_pages.take(to)) {
            m_stack->removeWidget(stale);
            dropPage(stale);
        }
        if (QWidget *page = m_pages.take(from))
            m_pages.insert(to, page);
        if (m_current == from)
            m_current = to;
    });
    connect(&AppEvents::shared(), &AppEvents::focusShownTab, this, [this] {
        if (QWidget *page = m_stack->currentWidget(); page != m_blank)
            page->setFocus(Qt::OtherFocusReason);
    });
}

void TabHost::setCurrent(const std::optional<OpenTab> &tab)
{
    if (!assign(m_current, tab ? std::optional(tab->key()) : std::nullopt))
        return;
    const QWidget *focus = window()->focusWidget();
    // Walking the sidebar previews table after table, and must keep the focus to go on.
    const bool leavesFocus = tab && tab->session->previewTab() == tab->tab && focus && !isAncestorOf(focus);

    if (tab && tab->tab.isDataTab())
        m_app.touchLiveTab(tab->key());
    if (tab && !m_pages.contains(tab->key())) {
        if (QWidget *page = makeTabContent(m_app, *tab->session, tab->tab)) {
            m_pages.insert(tab->key(), page);
            m_stack->addWidget(page);
            FocusKeeper::markWorkArea(page);
        }
    }

    QWidget *page = m_current ? m_pages.value(*m_current, m_blank) : m_blank;
    QWidget *lastFocused = page->focusWidget() ? page->focusWidget() : page;
    showPage(m_stack, page);
    if (!leavesFocus)
        lastFocused->setFocus();
    dropUnusedPages();
}

void TabHost::dropUnusedPages()
{
    for (const LiveTabKey &key : m_pages.keys()) {
        if (key == m_current || std::ranges::count(m_app.liveTabs(), key) > 0)
            continue;
        QWidget *page = m_pages.take(key);
        // Taking the shown page away would show its neighbour, which might then start loading.
        if (m_stack->currentWidget() == page)
            m_stack->setCurrentWidget(m_blank);
        m_stack->removeWidget(page);
        dropPage(page);
    }
}

} // namespace tovra
