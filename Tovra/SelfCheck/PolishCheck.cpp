#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Kit/Sheet.h"
#include "Tovra/Model/AppEvents.h"
#include "Tovra/Model/CompareState.h"
#include "Tovra/Model/GuideState.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

#include <QClipboard>
#include <QMimeData>

namespace tovra::UITest {

namespace {

/// What the clipboard holds as text, or "nil".
QString clipboardText()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText() ? data->text() : QString("nil");
}

/// A window's name in the log: its title, or the accessible name of a sheet, which has no title bar.
QString windowName(const QWidget *window)
{
    return window->windowTitle().isEmpty() ? window->accessibleName() : window->windowTitle();
}

/// The middle of the cell, in the grid's viewport; the viewport's corner for a column that the grid lacks.
QPoint cellMiddle(const DataGrid &grid, int row, int column)
{
    return column >= 0 ? grid.cellRect({row, column}).center() : QPoint(1, 1);
}

} // namespace

std::optional<int> polish(AppModel &app)
{
    const QString folder = outputFolder();
    if (app.connections().empty())
        throw Exit{1};
    // A profile that may not be opened leaves whichever connection is active to look at.
    app.open(app.connections().front());
    pause(2.0);
    ConnectionSession *active = app.activeSession();
    if (!active)
        throw Exit{1};
    ConnectionSession &session = *active;
    awaitState([&session] { return session.state() == ConnectionSession::State::connected; });
    QWidget &window = requireProductWindow();

    useDatabase(session, "shop");
    session.newQuery("SELECT id, status, total FROM orders ORDER BY id");
    awaitEditorFocus();
    pause(0.8);
    key(&window, "⌘↩");
    pause(0.2);
    awaitRun(app.activeQueryDoc());
    pause(1.0);
    Snapshots::capture("status", folder);

    DataGrid *grid = nullptr;
    awaitState([&] { return (grid = drive::findVisible<DataGrid>(&window)) && grid->model()->rowCount() > 0; });
    if (!grid) {
        log("no grid");
    } else {
        const int columns = grid->model()->columnCount();
        log("grid rows=" + QString::number(grid->model()->rowCount()) + " cols=" + QString::number(columns)
            + " key=" + flag(window.isActiveWindow()));
        // The grid counts its columns as the result does, whatever order they are shown in.
        const auto column = [columns](int position) { return position < columns ? position : -1; };

        QGuiApplication::clipboard()->clear();
        drive::doubleClick(grid->viewport(), cellMiddle(*grid, 1, column(1)));
        pause(0.4);
        log("double-click copied: " + clipboardText() + " toast=" + (app.toast() ? app.toast()->message : "-"));
        drive::click(grid->viewport(), cellMiddle(*grid, 2, column(2)));
        pause(0.3);

        QGuiApplication::clipboard()->clear();
        window.raise();
        window.activateWindow();
        pause(0.3);
        const QWidget *responder = window.focusWidget();
        const QModelIndex clicked = grid->currentIndex();
        log("before ⌥⌘C: key=" + flag(window.isActiveWindow()) + " responder="
            + (responder ? "Optional(" + QString(responder->metaObject()->className()) + ')' : QString("nil"))
            + " clicked="
            + (clicked.isValid() ? '(' + QString::number(clicked.row()) + ", " + QString::number(clicked.column()) + ')'
                                 : QString("-")));
        key(&window, "⌥⌘C");
        pause(0.3);
        log("click + ⌥⌘C copied: " + clipboardText());
    }

    CompareState &compare = session.compare();
    compare.setSource({session.profile(), "shop"});
    compare.setTarget({session.profile(), "shop_old"});
    session.open({.kind = WorkspaceTab::Kind::compare}, true);
    pause(1.0);
    session.open({.kind = WorkspaceTab::Kind::console}, true);
    pause(0.5);
    session.open({.kind = WorkspaceTab::Kind::compare}, true);
    pause(1.0);
    log("compare after tab switch: " + compare.source().database + " → " + compare.target().database);
    Snapshots::capture("compare", folder);

    session.open({.kind = WorkspaceTab::Kind::transfer}, true);
    pause(1.0);
    Snapshots::capture("transfer-page", folder);

    emit AppEvents::shared().openGuide(GuideState::tourPage);
    awaitState([] { return drive::topSheet() != nullptr; });
    pause(1.5);
    QWidget *sheet = nullptr;
    for (QWidget *shown : drive::windowsInOrder()) {
        if (qobject_cast<Sheet *>(shown)) {
            sheet = shown;
            break;
        }
    }
    if (sheet)
        sheet->grab().save(folder + "/guide-sheet.png", "PNG");
    else
        log("guide sheet not shown");

    const auto shoot = [&folder](const QString &title, const QString &name) {
        if (QWidget *shown = windowNamed(title)) {
            shown->grab().save(folder + '/' + name + ".png", "PNG");
            return;
        }
        QStringList titles;
        for (const QWidget *shown : drive::windowsInOrder())
            titles << windowName(shown);
        log("no window " + title + ": " + list(titles));
    };
    shoot("Tovra Guide", "guide-tour");
    app.guide().setPage("query");
    pause(0.8);
    shoot("Tovra Guide", "guide-query");
    app.guide().setPage("compare");
    pause(0.8);
    shoot("Tovra Guide", "guide-compare");
    return 0;
}

} // namespace tovra::UITest
