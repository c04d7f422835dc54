#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Model/CompareState.h"
#include "Tovra/Model/TableState.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

namespace {

QString filtersText(const TableState &state)
{
    QStringList filters;
    for (const TableQuery::Filter &filter : state.query().filters)
        filters << filter.column + rawValue(filter.op) + filter.value;
    return list(filters);
}

QString firstCells(const TableState &state)
{
    QStringList cells;
    for (qsizetype row = 0; row < state.rowCount(); ++row)
        cells << state.value(row, 0).value_or("-");
    return list(cells);
}

QString rowsText(const TableState &state)
{
    QStringList rows;
    for (qsizetype row = 0; row < state.rowCount(); ++row) {
        QStringList cells;
        for (qsizetype column = 0; column < state.columnCount(); ++column) {
            const std::optional<QString> value = state.value(row, column);
            cells << (value ? "Optional(" + list({*value}).mid(1).chopped(1) + ')' : QString("nil"));
        }
        rows << '[' + cells.join(", ") + ']';
    }
    return '[' + rows.join(", ") + ']';
}

/// Runs the first of the cell's actions whose title begins so; tells whether there was one.
bool runAction(TableState &state, qsizetype row, qsizetype column, const QString &title)
{
    if (row >= state.rowCount() || column >= state.columnCount())
        return false;
    for (const GridAction &action : state.cellActions(row, column)) {
        if (action.title.startsWith(title) && action.run) {
            action.run();
            return true;
        }
    }
    return false;
}

void awaitLoaded(TableState &state)
{
    awaitState([&state] { return !state.isBusy(); });
}

} // namespace

std::optional<int> proFeatures(AppModel &app)
{
    const std::optional<QString> folder = optionalOutputFolder();
    const auto shoot = [&](const char *name) {
        if (folder)
            Snapshots::capture(name, *folder);
    };
    if (app.connections().size() < 2)
        return 1;
    const ConnectionProfile first = app.connections()[0], second = app.connections()[1];
    // The refusal is what the last steps look at; a writable second profile would really zero the totals.
    if (!second.readOnly) {
        log("the second connection, " + second.displayName() + ", is not read-only");
        return 1;
    }

    const auto fixture = awaitWork([first]() -> std::optional<QString> {
        std::unique_ptr<MySQLClient> client;
        try {
            client = MySQLClient::connect(first);
        } catch (const Error &) {
            return std::nullopt;
        }
        for (const char *statement :
             {"DROP DATABASE IF EXISTS shop2", "CREATE DATABASE shop2",
              "CREATE TABLE shop2.customers (id INT PRIMARY KEY, name VARCHAR(50))",
              "CREATE TABLE shop2.orders (id INT PRIMARY KEY, customer_id INT, total DECIMAL(8,2), FOREIGN KEY "
              "(customer_id) REFERENCES shop2.customers(id))",
              "INSERT INTO shop2.customers VALUES (1, 'Ada'), (2, 'Linus'), (3, 'Grace')",
              "INSERT INTO shop2.orders VALUES (10,2,5.00),(11,2,7.50),(12,3,1.00),(13,NULL,9.99)"}) {
            try {
                client->query(statement, 50'000);
            } catch (const Error &error) {
                return error.message();
            }
        }
        client->close();
        return std::nullopt;
    });
    if (fixture && *fixture && **fixture) {
        log("setup failed: " + ***fixture);
        return 1;
    }

    app.open(first);
    pause(2.0);
    ConnectionSession &session = openedSession(app, first);
    QWidget *window = requiredMainWindow();

    useDatabase(session, "shop2");
    session.open(WorkspaceTab::table("shop2", "orders"), true);
    TableState &orders = session.tableState("shop2", "orders");
    awaitLoaded(orders);
    pause(1.5);
    // The grid draws its link arrows itself, so they are counted where the grid says they are.
    auto *grid = drive::findVisible<DataGrid>(window);
    const std::vector<DataGrid::Position> links = grid ? grid->visibleLinks() : std::vector<DataGrid::Position>();
    log("fk arrows visible in orders grid: " + QString::number(links.size()));
    if (!links.empty())
        drive::click(grid->viewport(), grid->linkRect(links.front()).center());
    pause(1.5);
    TableState &customers = session.tableState("shop2", "customers");
    awaitLoaded(customers);
    log("after click: tab=" + tabText(session.selectedTab()) + " filters=" + filtersText(customers)
        + " rows=" + rowsText(customers) + " back=" + tabText(customers.backTab()));
    shoot("fk-follow");

    QStringList titles;
    for (const GridAction &action : customers.cellActions(0, 0))
        titles << action.title;
    log("customer row menu: " + list(titles));
    runAction(customers, 0, 0, "Rows in orders");
    pause(1.5);
    awaitLoaded(orders);
    log("referencing rows: filters=" + filtersText(orders) + " rows=" + firstCells(orders));
    orders.setFilters({});
    orders.load();
    awaitState([&orders] { return orders.isLoading(); });
    awaitLoaded(orders);
    runAction(orders, 3, 1, "Filter: customer_id IS NULL");
    pause(1.0);
    awaitLoaded(orders);
    log("quick filter IS NULL → rows=" + firstCells(orders));

    session.open({.kind = WorkspaceTab::Kind::console}, true);
    pause(1.0);
    shoot("console");

    // An older copy of the database, made through the session's own connection, for the structure compare.
    loadFixture(session,
                {"DROP DATABASE IF EXISTS shop2_old", "CREATE DATABASE shop2_old",
                 "CREATE TABLE shop2_old.customers (id INT PRIMARY KEY, name VARCHAR(20), fax VARCHAR(20))",
                 "CREATE TABLE shop2_old.audit (id INT)"},
                "shop2");
    session.setPendingCompare({{"shop2", "shop2_old"}});
    session.open({.kind = WorkspaceTab::Kind::compare}, true);
    const CompareState &compare = session.compare();
    awaitState([&compare] { return compare.result() || !compare.error().isEmpty(); });
    pause(0.5);
    static const char *const actions[] = {"create", "alter", "drop"};
    QStringList changes;
    for (const SchemaChange &change : compare.changes())
        changes << QString(actions[int(change.action)]) + ' ' + change.id();
    log("schema compare " + compare.source().database + " → " + compare.target().database + ": "
        + (compare.result()            ? list(changes)
           : compare.error().isEmpty() ? QString("no result")
                                       : compare.error()));
    shoot("compare");

    app.open(second);
    pause(2.0);
    ConnectionSession &readOnly = openedSession(app, second);
    useDatabase(readOnly, "shop2");
    readOnly.open(WorkspaceTab::table("shop2", "orders"), true);
    TableState &guarded = readOnly.tableState("shop2", "orders");
    awaitLoaded(guarded);
    pause(1.5);
    log("read-only grid editable=" + flag(guarded.isEditable()));
    auto refusal = std::make_shared<std::optional<std::optional<QString>>>();
    readOnly.execute(qApp, {"UPDATE shop2.orders SET total = 0"}, false,
                     [refusal](const std::optional<QString> &error) { *refusal = error; });
    awaitState([refusal] { return refusal->has_value(); });
    log("read-only UPDATE → " + (refusal->has_value() ? (**refusal).value_or("ran!") : QString("no answer")));
    QString total = "?";
    try {
        total = cell(ask(readOnly, "SELECT SUM(total) FROM shop2.orders")).value_or("?");
    } catch (const Error &) {
    }
    log("orders total unchanged: " + total);
    shoot("readonly");
    readOnly.open({.kind = WorkspaceTab::Kind::console}, true);
    pause(1.0);
    shoot("console-ro");
    return 0;
}

} // namespace tovra::UITest
