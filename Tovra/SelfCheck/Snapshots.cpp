#include "Tovra/SelfCheck/Snapshots.h"

#include "Tovra/Model/TableState.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/UITest.h"

namespace tovra::Snapshots {

namespace {

/// Only shown, never run: it ends unfinished, to show completion's place.
constexpr auto queryText = "SELECT c.email, SUM(o.total) AS spent\n"
                           "FROM orders o\n"
                           "JOIN customers c ON c.id = o.customer_id\n"
                           "WHERE o.status = 'paid'\n"
                           "GROUP BY c.email;\n"
                           "\n"
                           "SELECT * FROM orders o JOIN ";

std::optional<TableInfo> tableNamed(const ConnectionSession &session, const QString &name, bool orFirst)
{
    const auto &tables = session.catalog().tables(session.schema());
    const auto found = std::ranges::find(tables, name, &TableInfo::name);
    if (found != tables.end())
        return *found;
    if (orFirst && !tables.empty())
        return tables.front();
    return std::nullopt;
}

/// The window as the screen shows it: with the sheets and popovers that lie over it, which are windows of their own
/// and leave only their backdrop in the window's own picture.
QPixmap composed(QWidget *window, const QList<QWidget *> &windows)
{
    QPixmap picture = window->grab();
    QPainter painter(&picture);
    for (QWidget *over : windows) {
        if (over != window && over->isVisible() && over->parentWidget() && over->parentWidget()->window() == window)
            painter.drawPixmap(over->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), over->grab());
    }
    return picture;
}

} // namespace

std::optional<QString> outputFolder()
{
    if (!qEnvironmentVariableIsSet("TOVRA_SNAPSHOT"))
        return std::nullopt;
    return qEnvironmentVariable("TOVRA_SNAPSHOT");
}

QList<QWidget *> windowList()
{
    QList<QWidget *> windows = QApplication::topLevelWidgets();
    windows.removeIf([](QWidget *window) { return !window->internalWinId() || window->windowType() == Qt::ToolTip; });
    std::ranges::sort(windows, {}, &QWidget::internalWinId);
    return windows;
}

void capture(const QString &name, const QString &folder)
{
    drive::settle();
    const QList<QWidget *> windows = windowList();
    for (qsizetype index = 0; index < windows.size(); ++index) {
        QWidget *window = windows[index];
        if (!window->isVisible() || window->frameGeometry().height() <= 200)
            continue;
        const QString file = name + (index ? '-' + QString::number(index) : QString()) + ".png";
        composed(window, windows).save(folder + '/' + file, "PNG");
    }
}

int run(AppModel &app)
{
    const QString folder = *outputFolder();
    const auto shoot = [&](const char *name) { capture(name, folder); };
    QDir().mkpath(folder);
    if (QWidget *window = drive::mainWindow())
        window->resize(1280, 800);
    UITest::pause(1.0);
    shoot("01-welcome");

    if (app.connections().empty())
        return 0;
    app.open(app.connections().front());
    UITest::pause(2.5);

    ConnectionSession *session = app.activeSession();
    if (!session)
        return 0;
    UITest::awaitState([session] { return session->state() == ConnectionSession::State::connected; });
    for (const WorkspaceTab &tab : session->tabs()) {
        if (QueryDocument *document = session->queryDoc(tab)) {
            document->setText(queryText);
            break;
        }
    }
    UITest::pause(1.0);
    shoot("02-query");

    if (const auto table = tableNamed(*session, "orders", true)) {
        session->open(WorkspaceTab::table(table->schema, table->name), false);
        TableState &state = session->tableState(table->schema, table->name);
        UITest::awaitState([&state] { return !state.isBusy() && state.rows().result.rowCount() > 0; });
        UITest::pause(1.5);
        const qsizetype columns = state.rows().result.columnCount();
        if (state.rows().result.rowCount() >= 2 && columns >= 2) {
            state.edit(0, columns - 1, "refunded");
            state.deleteRows({1});
            state.addRow();
        }
        UITest::pause(0.8);
        shoot("03-table-editing");

        if (const auto orders = tableNamed(*session, "orders", false)) {
            session->open(WorkspaceTab::design(orders->schema, orders->name), true);
            UITest::pause(1.2);
            shoot("03b-designer");
        }
    }

    const std::pair<WorkspaceTab, std::pair<double, const char *>> pages[] = {
        {WorkspaceTab::newObject(ObjectKind::procedure), {0.8, "03c-procedure"}},
        {{.kind = WorkspaceTab::Kind::server}, {2.0, "03d-server"}},
        {{.kind = WorkspaceTab::Kind::backups}, {1.0, "04-backups"}},
        {{.kind = WorkspaceTab::Kind::restore}, {1.5, "05-restore"}},
        {{.kind = WorkspaceTab::Kind::activity}, {0.8, "06-activity"}},
    };
    for (const auto &[tab, shot] : pages) {
        session->open(tab, true);
        UITest::pause(shot.first);
        shoot(shot.second);
    }
    return 0;
}

} // namespace tovra::Snapshots
