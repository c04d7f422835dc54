#include "Tovra/Workspace/TabHost.h"

#include "Tovra/Kit/FocusKeeper.h"
#include "Tovra/Kit/Layout.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Workspace/TabContent.h"

#include <QApplication>
#include <QStackedLayout>

namespace tovra {

TabHost::TabHost(AppModel &app) : m_app(app), m_stack(new QStackedLayout(this)), m_blank(new QWidget)
{
    setObjectName("tabHost");
    m_stack->addWidget(m_blank);
    connect(&app, &AppModel::liveTabsChanged, this, &TabHost::dropUnusedPages);
    connect(&app, &AppModel::liveTabRetargeted, this, [this](const LiveTabKey &from, const LiveTabKey &to) {
        if (QWidget *stale = m_pages.take(to)) {
            m_stack->removeWidget(stale);
            stale->deleteLater();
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
        page->deleteLater();
    }
}

} // namespace tovra
