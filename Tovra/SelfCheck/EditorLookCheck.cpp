#include "Tovra/Editor/FindBar.h"
#include "Tovra/Editor/SQLEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"

#include <QMenuBar>

namespace tovra::UITest {

namespace {

constexpr auto queryText = "SELECT * FROM orders WHERE total > 100;\n"
                           "\n"
                           "SELECT c.country, COUNT(*) AS n\n"
                           "FROM customers c\n"
                           "GROUP BY c.country\n"
                           "ORDER BY n DESC;\n"
                           "\n"
                           "SELECT NOW();";

bool findBarVisible(const SQLEditor &editor)
{
    const auto *bar = editor.findChild<FindBar *>();
    return bar && bar->isVisible();
}

/// Logs each item whose title holds "Find", with its keys and whether it opens a submenu, can be chosen or is
/// disabled ("-"), and goes into submenus.
void walk(const QList<QAction *> &items)
{
    for (const QAction *item : items) {
        const QString title = item->text().remove('&');
        if (title.contains("Find")) {
            const QString action = item->menu() ? "submenu" : item->isEnabled() ? "trigger" : "-";
            log("menu: " + title + " key=" + item->shortcut().toString() + " action=" + action);
        }
        if (item->menu())
            walk(item->menu()->actions());
    }
}

} // namespace

std::optional<int> editorLook(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    QWidget &window = requireProductWindow();
    const auto grab = [&](const QString &name) { window.grab().save(folder + '/' + name + ".png", "PNG"); };

    session.newQuery(queryText);
    SQLEditor *editor = nullptr;
    awaitState([&] {
        const QList<SQLEditor *> editors = window.findChildren<SQLEditor *>();
        const auto found = std::ranges::find_if(editors, [](const SQLEditor *candidate) {
            return candidate->isVisible() && candidate->text().startsWith("SELECT * FROM orders WHERE total");
        });
        editor = found == editors.end() ? nullptr : *found;
        return editor != nullptr;
    });
    if (!editor) {
        log("no editor holds the query");
        return 1;
    }
    log("editors alive: " + QString::number(window.findChildren<SQLTextView *>().size()));

    editor->textView().setFocus();
    editor->setCaret(60);
    pause(0.5);
    grab("1-current-statement");
    key(&window, "⌘F");
    awaitState([editor] { return findBarVisible(*editor); });
    pause(0.8);
    log("find bar visible after ⌘F: " + flag(findBarVisible(*editor))
        + " responder=" + flag(QApplication::focusWidget() == &editor->textView()));

    auto *menuBar = window.findChild<QMenuBar *>();
    if (menuBar)
        walk(menuBar->actions());
    const QWidget *keyWindow = QApplication::activeWindow();
    log("keyWindow=" + (keyWindow ? keyWindow->windowTitle() : QString("nil")) + " main=" + window.windowTitle()
        + " isKey=" + flag(keyWindow == &window));

    // The find command through the window, and through the menu bar alone.
    QKeyEvent press(QEvent::ShortcutOverride, Qt::Key_F, Qt::ControlModifier, "f");
    QApplication::sendEvent(&window, &press);
    log("window.performKeyEquivalent ⌘F → " + flag(press.isAccepted()) + "  bar=" + flag(findBarVisible(*editor)));
    QAction *find = nullptr;
    if (menuBar) {
        for (QAction *item : menuBar->findChildren<QAction *>()) {
            if (item->shortcut() == QKeySequence(Qt::ControlModifier | Qt::Key_F) && item->isEnabled())
                find = item;
        }
    }
    if (find)
        find->trigger();
    log("mainMenu.performKeyEquivalent ⌘F → " + flag(find) + "  bar=" + flag(findBarVisible(*editor)));

    editor->performFind(FindTarget::Action::showFind);
    awaitState([editor] { return findBarVisible(*editor); });
    pause(0.5);
    const QWidget *scroll = editor->textView().parentWidget();
    log("find bar visible after direct action: " + flag(findBarVisible(*editor)) + " usesFindBar=true scroll="
        + (scroll ? QString(scroll->metaObject()->className()) + '(' + scroll->objectName() + ')' : "nil"));
    grab("2-find");

    if (const QueryDocument *document = session.selectedQueryDoc())
        log("auto title: " + document->title());
    session.newQuery();
    if (QueryDocument *document = session.selectedQueryDoc()) {
        log("empty title: " + document->title());
        document->setCustomName("Monthly revenue");
        log("renamed: " + document->title());
    }
    return 0;
}

} // namespace tovra::UITest
