#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/PrivilegeGrid.h"
#include "Tovra/Users/PrivilegesForm.h"
#include "Tovra/Users/UsersView.h"
#include "TovraCore/SQL/Quoting.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/AppWindow.h"

#include <QElapsedTimer>

namespace tovra::bench {

namespace {

constexpr int accountCount = 2'000;
constexpr int grantsEach = 20;

/// The accounts go straight into the privilege tables, since 40,000 GRANTs would take minutes.
void createAccounts(test::TestDatabase &database, const QString &stem)
{
    database.run(QString(R"(
        INSERT INTO mysql.global_priv (Host, User, Priv)
        SELECT '%', CONCAT('%1_', seq), '{"access":0,"plugin":"mysql_native_password","authentication_string":""}'
        FROM seq_1_to_%2;
        INSERT INTO mysql.db (Host, Db, User, Select_priv, Insert_priv, Update_priv, Show_view_priv)
        SELECT '%', CONCAT('%1_db_', d.seq), CONCAT('%1_', u.seq), 'Y', 'Y', 'Y', 'Y'
        FROM seq_1_to_%2 u, seq_1_to_%3 d;
        FLUSH PRIVILEGES)")
                     .arg(stem)
                     .arg(accountCount)
                     .arg(grantsEach));
}

/// The longest time that the main thread was busy between two turns of its event loop, until the condition held.
double longestStall(const std::function<void()> &start, const std::function<bool()> &done)
{
    QElapsedTimer clock;
    double longest = 0;
    qint64 last = 0;
    QTimer ticks;
    ticks.setInterval(0);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, double(now - last) / 1e6);
        last = now;
    });
    clock.start();
    ticks.start();
    last = clock.nsecsElapsed();
    start();
    if (!test::eventually(done, std::chrono::seconds(120)))
        throw Error("The users page did not get there.");
    test::settle();
    const qint64 now = clock.nsecsElapsed();
    return std::max(longest, double(now - last) / 1e6);
}

/// Shows the users page of the window's session, once it lists at least `accounts` users, and gives the longest that
/// the window waited meanwhile.
UsersState &showUsers(test::AppWindow &app, int accounts, double &waited)
{
    ConnectionSession &session = app.session();
    UsersState &state = session.users();
    waited = longestStall(
        [&] {
            HubSections sections = session.sections();
            sections.server = ServerSection::users;
            session.setSections(sections);
            session.open({.kind = WorkspaceTab::Kind::server}, true);
        },
        [&] { return state.snapshot() && !state.loading(); });
    if (state.filtered(false).size() < size_t(accounts))
        throw Error("The accounts are not listed.");
    return state;
}

const Benchmark users("users", [] {
    test::TestDatabase database;
    const QString stem = test::uniqueName("bench");
    createAccounts(database, stem);
    test::AppWindow app(database.profile());
    double waited = 0;
    UsersState &state = showUsers(app, accountCount, waited);

    auto *page = test::find(app.window(), "usersPage");
    auto *search = test::find<TextField>(page, "userSearch");
    std::vector<double> filtering;
    for (const QString &text : {stem + "_1999", stem, stem + "_2", QString("nobody"), QString()}) {
        filtering.push_back(longestStall([&] { search->setText(text); }, [&] { return state.search() == text; }));
    }
    report("users-filter", std::ranges::max(filtering), "ms", 16);

    // The account's own settings show first; its privileges, with a card for each of its 20 scopes, are the most
    // that a section builds.
    for (const auto &[name, section] :
         {std::pair("users-open", UserSection::account), std::pair("users-open-privileges", UserSection::privileges)}) {
        state.setSection(section);
        std::vector<double> opening;
        for (const int index : {7, 1500, 42, 999, 1998, 3, 77}) {
            const QString user = stem + '_' + QString::number(index);
            const auto accounts = state.filtered(false);
            const auto account = std::ranges::find(accounts, user, [](const AccountDetails &a) { return a.name.user; });
            if (account == accounts.end())
                throw Error(user + " is not listed.");
            opening.push_back(longestStall(
                [&] { state.open(*account); },
                [&] { return !state.loadingAccount() && state.draft() && state.draft()->details.name.user == user; }));
            const auto held =
                std::ranges::count_if(state.draft()->grants, [](const ScopeGrant &grant) { return !grant.isEmpty(); });
            if (held != grantsEach)
                throw Error(user + " has " + QString::number(held) + " grants.");
        }
        // A busy machine interrupts single runs; the median is the account's own cost.
        report(name, median(opening), "ms", 16);
    }
});

/// The page for `accounts` accounts, one of which holds access to `grants` databases, and the longest that the
/// window waits for a key in the filter, for opening that account's privileges until its first page of cards is
/// built, for a box ticked on one of them until it shows, and for the next page of cards.
void measureLarge(int accounts, int grants)
{
    test::TestDatabase database;
    const QString stem = test::uniqueName("bench");
    database.run(QString(R"(
        INSERT INTO mysql.global_priv (Host, User, Priv)
        SELECT '%', CONCAT('%1_', seq), '{"access":0,"plugin":"mysql_native_password","authentication_string":""}'
        FROM seq_1_to_%2;
        INSERT INTO mysql.db (Host, Db, User, Select_priv, Insert_priv)
        SELECT '%', CONCAT('%1_db_', seq), '%1_1', 'Y', 'Y' FROM seq_1_to_%3;
        FLUSH PRIVILEGES)")
                     .arg(stem)
                     .arg(accounts)
                     .arg(grants));
    test::AppWindow app(database.profile());
    double waited = 0;
    UsersState &state = showUsers(app, accounts, waited);
    const QString size = QString::number(accounts);
    report("users-" + size + "-show", waited, "ms", 100);

    auto *page = test::find(app.window(), "usersPage");
    auto *search = test::find<TextField>(page, "userSearch");
    std::vector<double> filtering;
    for (const QString &text : {stem + "_99", stem, stem + "_2", QString("nobody"), QString()})
        filtering.push_back(longestStall([&] { search->setText(text); }, [&] { return state.search() == text; }));
    report("users-" + size + "-filter", std::ranges::max(filtering), "ms", 16);

    state.setSection(UserSection::privileges);
    const auto accountsShown = state.filtered(false);
    const auto heavy =
        std::ranges::find(accountsShown, stem + "_1", [](const AccountDetails &a) { return a.name.user; });
    const auto cards = [&] { return page->findChildren<QWidget *>("scopeCard").size(); };
    const double opening = longestStall([&] { state.open(*heavy); },
                                        [&] {
                                            return !state.loadingAccount() && state.draft()
                                                   && state.draft()->grants.size() > size_t(grants)
                                                   && cards() > PrivilegesForm::pageSize;
                                        });
    report("users-grants-" + QString::number(grants) + "-open", opening, "ms", 100);

    // A box on the tenth card, as a click would tick it.
    auto *card = static_cast<ScopeCard *>(page->findChildren<QWidget *>("scopeCard")[10]);
    PrivilegeGrid *grid = card->grids().front();
    const QString privilege = grid->boxes().back().name;
    const double ticking = longestStall(
        [&] { test::click(grid, grid->boxRect(privilege).center()); },
        [&] { return state.draft()->grant(card->scope()) && state.draft()->grant(card->scope())->has(privilege); });
    if (state.plan().statements.isEmpty())
        throw Error("The tick planned nothing.");
    report("users-grants-" + QString::number(grants) + "-tick", ticking, "ms", 100);

    auto *more = test::find(page, "moreScopes");
    const double showingMore =
        longestStall([&] { test::click(more); }, [&] { return cards() > 2 * PrivilegesForm::pageSize; });
    report("users-grants-" + QString::number(grants) + "-more", showingMore, "ms", 100);
}

// The page at 1,000 and 10,000 accounts, with an account that holds 1,000 and 10,000 grants.
const Benchmark usersLarge("users-large", [] {
    for (const int size : {1'000, 10'000})
        measureLarge(size, size);
});

} // namespace

} // namespace tovra::bench

namespace tovra::bench {

namespace {

/// `count` roles and as many users: the first user holds every role, and every other user holds the first role.
void createRoles(test::TestDatabase &database, const QString &stem, int count)
{
    database.run(QString(R"(
        INSERT INTO mysql.global_priv (Host, User, Priv)
        SELECT '', CONCAT('%1_role_', seq), '{"access":0,"is_role":true}' FROM seq_1_to_%2;
        INSERT INTO mysql.global_priv (Host, User, Priv)
        SELECT '%', CONCAT('%1_', seq), '{"access":0,"plugin":"mysql_native_password","authentication_string":""}'
        FROM seq_1_to_%2;
        INSERT INTO mysql.roles_mapping (Host, User, Role, Admin_option)
        SELECT '%', '%1_1', CONCAT('%1_role_', seq), 'N' FROM seq_1_to_%2;
        INSERT INTO mysql.roles_mapping (Host, User, Role, Admin_option)
        SELECT '%', CONCAT('%1_', seq), '%1_role_1', 'N' FROM seq_2_to_%2;
        FLUSH PRIVILEGES)")
                     .arg(stem)
                     .arg(count));
}

/// The page with `count` roles, a user that holds each of them and a role that `count` users hold: the longest that the
/// window waits for opening the user's roles and the role's members, for a box ticked in them, and for the next page
/// of the role's members and of the user's roles.
void measureRoles(int count)
{
    test::TestDatabase database;
    const QString stem = test::uniqueName("bench");
    createRoles(database, stem, count);
    test::AppWindow app(database.profile());
    double waited = 0;
    UsersState &state = showUsers(app, count, waited);
    state.setSection(UserSection::roles);
    auto *page = test::find(app.window(), "usersPage");
    const QString size = QString::number(count);
    for (const auto &[name, isRole, user] :
         {std::tuple("user", false, stem + "_1"), std::tuple("role", true, stem + "_role_1")}) {
        const auto accounts = state.filtered(isRole);
        const auto account = std::ranges::find(accounts, user, [](const AccountDetails &a) { return a.name.user; });
        if (account == accounts.end())
            throw Error(user + " is not listed.");
        const double opening = longestStall(
            [&] { state.open(*account); },
            [&] { return !state.loadingAccount() && state.draft() && state.draft()->details.name.user == user; });
        report(QString("users-roles-%1-%2-open").arg(size, name), opening, "ms", 100);
        const auto boxes = page->findChildren<QCheckBox *>();
        const auto box = std::ranges::find_if(
            boxes, [](QCheckBox *box) { return box->objectName().startsWith("granted.") && box->isVisible(); });
        if (box == boxes.end())
            throw Error("No role is shown for " + user + '.');
        const auto before = state.plan().statements.size();
        const double ticking =
            longestStall([&] { test::click(*box); }, [&] { return state.plan().statements.size() != before; });
        report(QString("users-roles-%1-%2-tick").arg(size, name), ticking, "ms", 100);

        // The next page of the longest list: the role's members, the user's roles.
        const QString list = isRole ? "moreMembers" : "moreRoles";
        const auto widgets = [&] { return page->findChildren<QWidget *>().size(); };
        const auto shown = widgets();
        const double showingMore =
            longestStall([&] { test::click(test::find(page, list)); }, [&] { return widgets() > shown; });
        report(QString("users-roles-%1-%2-more").arg(size, name), showingMore, "ms", 100);
    }
}

// A user holding 1,000 or 10,000 roles, and a role held by as many users.
const Benchmark usersRoles("users-roles", [] {
    for (const int count : {1'000, 10'000})
        measureRoles(count);
});

/// A copy of a user who holds `count` roles, which we may pass on, whose plan is a CREATE and a GRANT for each role:
/// the longest that the window waits for the copy to be made, for its SQL section, for the review to open, for the
/// review to start running and to show how it went.
void measureReview(int count)
{
    test::TestDatabase database;
    const QString stem = test::uniqueName("bench");
    createRoles(database, stem, count);
    database.run(QString(R"(
        INSERT INTO mysql.roles_mapping (Host, User, Role, Admin_option)
        SELECT '%', %3, CONCAT('%1_role_', seq), 'Y' FROM seq_1_to_%2;
        FLUSH PRIVILEGES)")
                     .arg(stem)
                     .arg(count)
                     .arg(SQL::literal(database.profile().user)));
    test::AppWindow app(database.profile());
    double waited = 0;
    UsersState &state = showUsers(app, count, waited);
    const auto accounts = state.filtered(false);
    const auto account = std::ranges::find(accounts, stem + "_1", [](const AccountDetails &a) { return a.name.user; });
    if (account == accounts.end())
        throw Error("The user is not listed.");
    longestStall(
        [&] { state.open(*account); },
        [&] { return !state.loadingAccount() && state.draft() && state.draft()->roles.size() == size_t(count); });
    const QString size = QString::number(count);
    const double duplicating = longestStall([&] { state.duplicate(); },
                                            [&] {
                                                return state.draft() && state.draft()->isNew
                                                       && state.plan().statements.size() == qsizetype(count) + 1;
                                            });
    report("users-review-" + size + "-duplicate", duplicating, "ms", 100);
    if (state.plan().statements.size() != qsizetype(count) + 1)
        throw Error("The copy plans " + QString::number(state.plan().statements.size()) + " statements.");

    auto *page = test::find(app.window(), "usersPage");
    const double sql = longestStall([&] { state.setSection(UserSection::sql); },
                                    [&] { return test::findVisible(page, "pendingSQL") != nullptr; });
    report("users-review-" + size + "-sql", sql, "ms", 100);
    state.setSection(UserSection::account);
    test::settle();

    const auto sheet = [&] { return app.window()->findChild<QWidget *>("accountReview"); };
    const double opening = longestStall([&] { test::click(test::find(page, "reviewAndApply")); },
                                        [&] { return sheet() && sheet()->isVisible(); });
    report("users-review-" + size + "-open", opening, "ms", 100);
    const double running =
        longestStall([&] { test::click(test::find(sheet(), "confirm")); }, [&] { return !state.applying(); });
    if (state.review())
        throw Error("The copy was not made: " + state.applied().back().error.value_or(QString()));
    report("users-review-" + size + "-run", running, "ms", 100);
}

// The review of 1,000 and 10,000 statements.
const Benchmark usersReview("users-review", [] {
    for (const int count : {1'000, 10'000})
        measureReview(count);
});

} // namespace

} // namespace tovra::bench
