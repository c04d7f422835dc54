#include "Tovra/Library/QueryLibraryPanel.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Library/HistoryPanel.h"
#include "Tovra/Library/SavedQueriesList.h"
#include "Tovra/Model/AppModel.h"

namespace tovra {

namespace {

constexpr SettingKey<LibraryTab> chosenTab{"library.tab", LibraryTab::saved};

} // namespace

QueryLibraryPanel::QueryLibraryPanel(AppModel &app, QueryDocument &document, LibraryActions actions,
                                     std::optional<LibraryTab> opening)
    : m_app(app), m_document(document), m_actions(std::move(actions)), m_content(new QWidget)
{
    auto *tabs = named(new EnumSegments<LibraryTab>, "libraryTab", "Library");
    tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Column{Row{tabs}.margins(10, 10, 10, 0), grow(m_content)}.spacing(0).attachTo(this);

    tabs->setValue(opening.value_or(Settings::shared().get(chosenTab)));
    tabs->onPick([this](LibraryTab tab) {
        Settings::shared().set(chosenTab, tab);
        showTab(tab);
        setFocus();
    });
    showTab(tabs->value());
}

void QueryLibraryPanel::showTab(LibraryTab tab)
{
    QWidget *page = nullptr;
    if (tab == LibraryTab::history)
        page = new HistoryPanel(m_app, m_document.session().profile(), m_actions.insert);
    else
        page = new SavedQueriesList(m_app, m_document, m_actions);
    replaceContent(m_content, Column{page});
    setFocusProxy(page);
}

} // namespace tovra
