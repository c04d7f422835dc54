#include "Tovra/Settings/SettingsWindow.h"

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/SettingsSearch.h"
#include "Tovra/Query/AISettings.h"
#include "Tovra/Settings/AlertSettingsView.h"
#include "Tovra/Settings/SettingsPages.h"

namespace tovra {

namespace {

QWidget *makePage(const QString &title, AppModel &app)
{
    if (title == "Editor & Grid")
        return editorSettings();
    if (title == "Safety")
        return safetySettings();
    if (title == "MySQL Shell")
        return shellSettings(app);
    if (title == "AI Assistant") {
        auto *settings = new AISettings(app);
        return Column{settings}.margins(28, 24).widget();
    }
    if (title == "Alerts")
        return new AlertSettingsView;
    if (title == "Storage")
        return storageSettings();
    return appearanceSettings();
}

} // namespace

SettingsWindow::SettingsWindow(QWidget *owner, AppModel &app)
    : Sheet(owner, 780), m_app(app), m_search(named(new SearchField("Search settings"), "search")),
      m_list(named(new RowList, "pages")), m_pageArea(named(new QWidget, "page")),
      m_done(named(new Button("Done", Button::Role::primary), "done"))
{
    setObjectName("settings");
    setAccessibleName("Settings");
    setContentsMargins({});
    setPreferredSize(780, 580);

    m_done->onClick([this] { accept(); });
    auto *scroll = new ScrollArea(m_pageArea);
    Row{
        withWidth(
            Column{
                Row{m_search}.margins(12),
                grow(Row{m_list}.margins(8, 0)),
                Row{stretch, m_done}.margins(12),
            }
                .spacing(0)
                .on(Surface::Level::panel),
            210),
        new Hairline(Qt::Vertical),
        grow(scroll),
    }
        .spacing(0)
        .attachTo(this);

    connect(m_search, &QLineEdit::textChanged, this, &SettingsWindow::search);
    connect(m_list, &RowList::chosen, this, [this](int index) {
        if (index >= 0 && index < int(m_listed.size()))
            Settings::shared().set(SettingsSearch::chosenPage, m_listed[size_t(index)]);
    });
    Settings::shared().watch(SettingsSearch::chosenPage, this, [this] {
        showList();
        showPage();
    });
    showList();
    showPage();
}

SettingsWindow *SettingsWindow::present(QWidget *owner, AppModel &app)
{
    if (auto *open = owner->window()->findChild<SettingsWindow *>(); open && open->isVisible())
        return open;
    auto *window = new SettingsWindow(owner, app);
    window->open();
    window->m_search->setFocus();
    return window;
}

void SettingsWindow::search()
{
    const auto matches = SettingsSearch::matching(m_search->text());
    if (const auto choice =
            SettingsSearch::choiceAfterSearch(Settings::shared().get(SettingsSearch::chosenPage), matches))
        Settings::shared().set(SettingsSearch::chosenPage, *choice);
    else
        showList();
}

void SettingsWindow::showList()
{
    const QString chosen = Settings::shared().get(SettingsSearch::chosenPage);
    std::vector<ListRow> rows;
    m_listed.clear();
    int current = -1;
    for (const SettingsSearch::Page &page : SettingsSearch::matching(m_search->text())) {
        if (page.title == chosen)
            current = int(rows.size());
        rows.push_back({.symbol = page.symbol, .title = page.title, .accentBar = true});
        m_listed.push_back(page.title);
    }
    m_list->setRows(std::move(rows));
    m_list->setPlaceholder("No match");
    m_list->setCurrentRow(current);
}

void SettingsWindow::showPage()
{
    const QString title = SettingsSearch::shownPage(Settings::shared().get(SettingsSearch::chosenPage));
    if (title == m_shown)
        return;
    m_shown = title;
    // Made anew each time, so that a page's passing state, such as the alert settings, starts from what is stored.
    replaceContent(m_pageArea, Column{makePage(title, m_app)});
    // The page's fields come before Done, which ends the sheet.
    chainFocus({m_search, m_list, m_pageArea, m_done});
}

} // namespace tovra
