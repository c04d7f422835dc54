#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

#include <QAbstractItemView>
#include <QScrollArea>
#include <QScrollBar>

namespace tovra::UITest {

namespace {

/// Whether the scroll area shows content of its own: a widget, or a model.
bool hasDocument(const QAbstractScrollArea *area)
{
    if (const auto *scroll = qobject_cast<const QScrollArea *>(area))
        return scroll->widget();
    if (const auto *view = qobject_cast<const QAbstractItemView *>(area))
        return view->model();
    return true;
}

} // namespace

std::optional<int> sidebarScroll(AppModel &app)
{
    const QString folder = beginScenario(app);
    if (ConnectionSession *session = app.activeSession())
        useDatabase(*session, "many");
    pause(1.5);
    QWidget *window = drive::mainWindow();
    if (!window)
        return 1;
    std::vector<QAbstractScrollArea *> areas;
    for (QAbstractScrollArea *area : window->findChildren<QAbstractScrollArea *>()) {
        const bool nested = std::ranges::any_of(areas, [area](QWidget *outer) { return outer->isAncestorOf(area); });
        if (area->isVisible() && !nested && hasDocument(area) && area->mapTo(window, QPoint()).x() < 450)
            areas.push_back(area);
    }
    log("sidebar scroll views: " + QString::number(areas.size()));
    for (QAbstractScrollArea *area : areas)
        area->verticalScrollBar()->setValue(600);
    pause(0.8);
    Snapshots::capture("sidebar-scrolled", folder);
    return 0;
}

} // namespace tovra::UITest
