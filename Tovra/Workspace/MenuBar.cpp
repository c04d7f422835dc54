#include "Tovra/Workspace/MenuBar.h"

#include "Tovra/DataGrid/PendingEditsQuestion.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Workspace/SQLFiles.h"

#include <QActionGroup>
#include <QApplication>
#include <QKeyEvent>

namespace tovra {

namespace {

std::function<void()> posting(void (AppEvents::*event)())
{
    return [event] { emit(AppEvents::shared().*event)(); };
}

/// The editing keys belong to whatever has the focus, so the menu only presses them.
void addEditCommand(Menu &menu, const UIText &title, const char *keys)
{
    const auto press = [combination = keySequences(keys).first()[0]] {
        QKeyEvent event(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        if (QWidget *focus = QApplication::focusWidget())
            QApplication::sendEvent(focus, &event);
    };
    Menu::showKeys(menu.add(title, press), keys);
}

std::function<void()> finding(const QWidget *menuBar, FindTarget::Action action)
{
    return [menuBar, action] {
        for (QWidget *widget = menuBar->window()->focusWidget(); widget; widget = widget->parentWidget()) {
            if (auto *target = dynamic_cast<FindTarget *>(widget))
                return target->performFind(action);
        }
    };
}

} // namespace

MenuBar::MenuBar(AppModel &app) : m_app(app)
{
    fillFileMenu(addTopMenu("&File"));
    fillEditMenu(addTopMenu("&Edit"));
    fillViewMenu(addTopMenu("&View"));
    fillGoMenu(addTopMenu("&Go"));
    fillQueryMenu(addTopMenu("&Query"));
    fillDatabaseMenu(addTopMenu("&Database"));
    fillWindowMenu(addTopMenu("&Window"));
    fillHelpMenu(addTopMenu("&Help"));
}

Menu &MenuBar::addTopMenu(const char *title)
{
    auto *menu = new Menu(this);
    menu->setTitle(title);
    addMenu(menu);
    return *menu;
}

QAction *MenuBar::add(Menu &menu, const UIText &title, const char *keys, Run run, const char *symbol)
{
    QAction *action = menu.add(title, std::move(run));
    if (keys)
        action->setShortcuts(keySequences(keys));
    if (symbol)
        m_commands.push_back({action, symbol});
    return action;
}

MenuBar::Run MenuBar::onSession(std::function<void(ConnectionSession &)> run) const
{
    return [this, run] {
        if (ConnectionSession *session = m_app.activeSession())
            run(*session);
    };
}

MenuBar::Run MenuBar::onTab(std::function<void(ConnectionSession &, const WorkspaceTab &)> run) const
{
    return onSession([run](ConnectionSession &session) {
        if (const std::optional<WorkspaceTab> tab = session.selectedTab())
            run(session, *tab);
    });
}

MenuBar::Run MenuBar::onQuery(std::function<void(QueryDocument &)> run) const
{
    return onSession([run](ConnectionSession &session) {
        // A command left for an editor that is not there would run whenever the connection comes back.
        if (session.selectedQueryDoc() && session.state() == ConnectionSession::State::connected)
            run(*session.selectedQueryDoc());
    });
}

void MenuBar::fillFileMenu(Menu &menu)
{
    const auto closeTab = [this](ConnectionSession &session, const WorkspaceTab &tab) {
        if (session.isPinned(tab))
            m_app.show("Pinned tab — unpin it to close (right-click the tab)");
        else
            closeTabAsking(window(), session, tab);
    };
    add(menu, "Open Connection…", "⌘N", [this] { emit m_app.connectionManagerRequested(); });
    add(menu, "New Query Tab", "⌘T", onSession([](auto &session) { session.newQuery(); }), "text.cursor");
    add(
        menu, "Open SQL File…", "⌘O", [this] { openSQLFiles(window(), m_app); }, "doc.text");
    add(menu, "Close Tab", "⌘W", onTab(closeTab), "xmark");
    QAction *pin = add(menu, "Pin Tab", "⌥⌘P", onTab(&ConnectionSession::togglePin), "pin.fill");
    menu.addSeparator();
    add(menu, "Settings…", "⌘,", posting(&AppEvents::openSettings), "gearshape");
    menu.addSeparator();
    add(menu, "Quit", "⌘Q", [this] { window()->close(); });

    const auto retitle = [this, pin] {
        const ConnectionSession *session = m_app.activeSession();
        pin->setText(session && session->selectedTab() && session->isPinned(*session->selectedTab()) ? "Unpin Tab"
                                                                                                     : "Pin Tab");
    };
    connect(&m_app, &AppModel::tabsChanged, pin, retitle);
    connect(&m_app, &AppModel::activeConnectionChanged, pin, retitle);
    retitle();
}

void MenuBar::fillEditMenu(Menu &menu)
{
    addEditCommand(menu, "Undo", "⌘Z");
    addEditCommand(menu, "Redo", "⇧⌘Z");
    menu.addSeparator();
    addEditCommand(menu, "Cut", "⌘X");
    addEditCommand(menu, "Copy", "⌘C");
    addEditCommand(menu, "Paste", "⌘V");
    addEditCommand(menu, "Select All", "⌘A");
    menu.addSeparator();

    using enum FindTarget::Action;
    Menu &find = menu.addSubmenu("Find");
    add(find, "Find…", "⌘F", finding(this, showFind));
    add(find, "Find and Replace…", "⌥⌘F", finding(this, showReplace));
    add(find, "Find Next", "⌘G", finding(this, next));
    add(find, "Find Previous", "⇧⌘G", finding(this, previous));
    add(find, "Use Selection for Find", nullptr, finding(this, useSelection));
}

void MenuBar::addPaneToggle(Menu &menu, const QString &pane, const char *keys, const SettingKey<bool> &shown,
                            const char *symbol)
{
    QAction *action = add(
        menu, {}, keys, [&shown] { Settings::shared().toggle(shown); }, symbol);
    const auto retitle = [action, pane, &shown] {
        action->setText((Settings::shared().get(shown) ? "Hide " : "Show ") + pane);
    };
    Settings::shared().watch(shown, action, retitle);
    retitle();
}

void MenuBar::fillViewMenu(Menu &menu)
{
    addPaneToggle(menu, "Database Pane", "⌥⌘S", Preferences::showSidebar, "sidebar.left");
    addPaneToggle(menu, "Row Inspector", "⌥⌘I", Preferences::showInspector, "sidebar.right");
    menu.addSeparator();
    add(
        menu, "Bigger Text", nullptr, [] { EditorZoom::step(1); }, "plus.magnifyingglass")
        ->setShortcuts(keySequences("⌘+") + keySequences("⌘="));
    add(
        menu, "Smaller Text", "⌘-", [] { EditorZoom::step(-1); }, "minus.magnifyingglass");
    add(menu, "Actual Size", "⌘0", EditorZoom::reset, "magnifyingglass");
    menu.addSeparator();

    Menu &appearances = menu.addSubmenu("Appearance");
    auto *group = new QActionGroup(this);
    for (const AppAppearance appearance : allCases<AppAppearance>()) {
        QAction *action = group->addAction(
            appearances.addChecked(label(appearance), false, [appearance] { Palette::setMode(appearance); }));
        Theme::follow(action, [action, appearance] { action->setChecked(Palette::mode() == appearance); });
        m_commands.push_back({action, enumCase(appearance).symbol, "Appearance: "});
    }
}

void MenuBar::fillGoMenu(Menu &menu)
{
    add(menu, "Command Palette…", "⌘K", posting(&AppEvents::quickOpen));
    add(menu, "Open Anything…", "⌘P", posting(&AppEvents::quickOpen));
    add(menu, "Switch Database…", "⇧⌘D", posting(&AppEvents::switchDatabase), "cylinder");
    add(menu, "Switch Connection…", "⇧⌘K", posting(&AppEvents::switchConnection), "network");
    menu.addSeparator();
    add(menu, "Previous Tab", "⌘[", [this] { m_app.selectTabByOffset(-1); });
    add(menu, "Next Tab", "⌘]", [this] { m_app.selectTabByOffset(1); });
    Menu &tabs = menu.addSubmenu("Go to Tab");
    for (int number = 1; number <= 9; ++number) {
        add(tabs, number == 9 ? "Last Tab" : "Tab " + QString::number(number), "⌘" + QByteArray::number(number),
            [this, number] { m_app.selectTabByNumber(number); });
    }
    menu.addSeparator();
    add(
        menu, "Reload", "⌘R", [this] { m_app.reloadCurrent(); }, "arrow.clockwise");
}

void MenuBar::fillQueryMenu(Menu &menu)
{
    const auto runAll = [this](ConnectionSession &session) {
        if (session.state() == ConnectionSession::State::connected)
            m_app.runAllOrOpenEditor();
    };
    add(menu, "Run All (or Open SQL Editor)", "⌘E", onSession(runAll))->setAutoRepeat(false);
    add(menu, "Run Selection / Current Statement", "⇧⌘E",
        onQuery([](auto &document) { document.postEditorCommand(EditorCommand::runSelection); }))
        ->setAutoRepeat(false);
    add(menu, "Format SQL", "⌘I", onQuery([](auto &document) { document.postEditorCommand(EditorCommand::format); }),
        "text.alignleft");
    menu.addSeparator();
    menu.addNote("Run statement at cursor: ⌘↩ · Run all: ⇧⌘↩ · Stop: ⌘.");
}

void MenuBar::fillDatabaseMenu(Menu &menu)
{
    const auto refresh = [this](ConnectionSession &session) {
        session.refreshCatalog(this, [this](const std::optional<QString> &error) {
            if (error)
                m_app.showError("Couldn't refresh the schema: " + *error);
        });
    };
    using enum WorkspaceTab::Kind;
    const auto opening = [this](WorkspaceTab::Kind kind) {
        return onSession([kind](ConnectionSession &session) { session.open({.kind = kind}, true); });
    };
    add(menu, "Back Up…", "⇧⌘B", opening(backups), "externaldrive.badge.timemachine");
    add(menu, "Restore…", nullptr, opening(restore), "arrow.counterclockwise");
    add(menu, "Activity", nullptr, opening(activity), "clock.arrow.circlepath");
    add(menu, "Schema Compare & Sync…", nullptr, opening(compare), "arrow.left.arrow.right.square");
    add(menu, "Transfer Data…", nullptr, opening(transfer), "arrow.left.arrow.right");
    add(menu, "Query Console", "⇧⌘L", opening(console), "terminal");
    menu.addSeparator();
    add(
        menu, "Manage Connections…", "⌥⌘C", [this] { emit m_app.connectionManagerRequested(); }, "network");
    add(menu, "Refresh Schema", "⇧⌘R", onSession(refresh), "arrow.triangle.2.circlepath");
    menu.addSeparator();
    add(menu, "New Table", nullptr,
        onSession([](ConnectionSession &session) { session.open(WorkspaceTab::newTable(), true); }),
        "tablecells.badge.ellipsis");
    add(menu, "Server Processes & Variables", nullptr, opening(server), "server.rack");
}

void MenuBar::fillWindowMenu(Menu &menu)
{
    const auto bringForward = [this] {
        window()->setWindowState(window()->windowState() & ~Qt::WindowMinimized);
        window()->raise();
        window()->activateWindow();
    };
    add(menu, "Tovra Workspace", "⌥⌘0", bringForward)->setShortcutContext(Qt::ApplicationShortcut);
}

void MenuBar::fillHelpMenu(Menu &menu)
{
    const auto guideAt = [](const QString &page) { return [page] { emit AppEvents::shared().openGuide(page); }; };
    add(menu, "Tovra Guide", "⌘?", guideAt({}), "book");
    add(menu, "Quick Tour", nullptr, guideAt(GuideState::tourPage), "play.circle");
    add(menu, "Tovra vs. Other Apps", nullptr, guideAt(GuideState::comparisonPage), "tablecells");
    menu.addSeparator();
    add(menu, "About Tovra", nullptr, posting(&AppEvents::openAbout), "info.circle");
}

} // namespace tovra
