#include "Tovra/Model/TableState.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"

namespace tovra::UITest {

namespace {

const QStringList fixture = {
    "DROP DATABASE IF EXISTS fk3",
    "CREATE DATABASE fk3",
    "CREATE TABLE fk3.countries (id INT PRIMARY KEY, name VARCHAR(20))",
    "CREATE TABLE fk3.customers (id INT PRIMARY KEY, name VARCHAR(20), country_id INT, "
    "FOREIGN KEY (country_id) REFERENCES fk3.countries(id))",
    "CREATE TABLE fk3.orders (id INT PRIMARY KEY, customer_id INT, total INT, "
    "FOREIGN KEY (customer_id) REFERENCES fk3.customers(id))",
    "INSERT INTO fk3.countries VALUES (1,'Maldives'),(2,'India')",
    "INSERT INTO fk3.customers VALUES (7,'Asha',1),(8,'Ravi',2)",
    "INSERT INTO fk3.orders VALUES (100,8,5),(101,7,9)",
};

/// Whether the table shows rows read with exactly that many filters.
std::function<bool()> loaded(const TableState &state, size_t filters)
{
    return [&state, filters] {
        return !state.isBusy() && state.columnCount() > 0 && state.query().filters.size() == filters;
    };
}

/// Follows the first row's foreign key in that column, when the table has a row by now.
void followFirstRow(TableState &state, const QString &column, qsizetype fallback)
{
    const qsizetype position = state.columns().contains(column) ? state.columns().indexOf(column) : fallback;
    if (state.rowCount() > 0 && position < state.columnCount())
        state.follow(0, position);
}

/// Goes back to that step of the selected tab's trail, when it has one.
void goToCrumb(ConnectionSession &session, qsizetype index)
{
    if (const auto &tab = session.selectedTab(); tab && index < std::ssize(session.fkTrail(*tab).crumbs))
        session.goToCrumb(*tab, index);
}

} // namespace

std::optional<int> crumbs(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    loadFixture(session, fixture, "fk3");

    session.open(WorkspaceTab::table("fk3", "orders"), true);
    TableState &orders = session.tableState("fk3", "orders");
    awaitState([&orders] { return !orders.isBusy() && orders.rowCount() > 0; });
    followFirstRow(orders, "customer_id", 1);
    TableState &customers = session.tableState("fk3", "customers");
    awaitState(loaded(customers, 1));
    followFirstRow(customers, "country_id", 2);
    TableState &countries = session.tableState("fk3", "countries");
    awaitState(loaded(countries, 1));
    // Each tab has the trail that led to it.
    const auto trail = [&session]() -> const FKTrail & {
        static const FKTrail none;
        return session.selectedTab() ? session.fkTrail(*session.selectedTab()) : none;
    };
    awaitState([&] { return trail().crumbs.size() == 3; });

    QStringList labels;
    for (const FKCrumb &crumb : trail().crumbs)
        labels << crumb.label();
    log("trail: " + list(labels) + " at " + QString::number(trail().index));
    Snapshots::capture("crumbs", folder);

    goToCrumb(session, 1);
    awaitState([&] { return session.selectedTab() == WorkspaceTab::table("fk3", "customers"); });
    awaitState(loaded(customers, 1));
    QStringList names;
    for (qsizetype row = 0; row < customers.rowCount(); ++row)
        names << (customers.columnCount() > 1 ? customers.value(row, 1).value_or("") : QString());
    log("back to step 1: tab=" + tabText(session.selectedTab()) + " rows=" + list(names)
        + " trail=" + QString::number(trail().crumbs.size()));

    goToCrumb(session, 0);
    awaitState([&] { return session.selectedTab() == WorkspaceTab::table("fk3", "orders"); });
    awaitState(loaded(orders, 0));
    log("back to start: rows=" + QString::number(orders.rowCount())
        + " filters=" + QString::number(orders.query().filters.size()));
    return 0;
}

} // namespace tovra::UITest
