#include "Tovra/Workspace/Hub.h"

#include "Tovra/Kit/Kit.h"

#include <QBoxLayout>

namespace tovra {

Hub::Hub(ConnectionSession &session, Sections sections, QWidget *trailing)
    : m_sections(std::move(sections)), m_bar(named(new SegmentedControl(m_sections.titles), "hubSections"))
{
    setObjectName("hub");
    m_bar->setAccessibleName("Sections");
    m_bar->onPick([this](int index) {
        m_sections.choose(index);
        showCurrent();
    });
    Column{
        Row{m_bar, stretch, trailing}.margins(12, 8).on(Level::panel),
        new Hairline,
    }
        .spacing(0)
        .attachTo(this);
    connect(&session, &ConnectionSession::tabsChanged, this, &Hub::showCurrent);
    showCurrent();
}

void Hub::showCurrent()
{
    const int current = m_sections.current();
    if (current == m_shown)
        return;
    m_shown = current;
    m_bar->setCurrentIndex(current);
    const bool hadFocus = m_page && m_page->isAncestorOf(QApplication::focusWidget());
    delete m_page;
    m_page = m_sections.makePage(current);
    static_cast<QBoxLayout *>(layout())->addWidget(m_page, 1);
    setFocusProxy(m_page);
    if (hadFocus)
        m_page->setFocus();
}

QWidget *missingPage(const QString &title)
{
    auto *page = new QWidget;
    Column{
        stretch,
        (new Label(nativeText(title), TextStyle::headline))->centered(),
        (new Label("This page isn't part of this build.", TextStyle::body, Palette::secondary))->centered(),
        stretch,
    }
        .margins(16)
        .attachTo(page);
    return page;
}

} // namespace tovra
