#include "Tovra/Users/UsersView.h"

#include "Tovra/Editor/SQLView.h"
#include "Tovra/Model/Preferences.h"
#include "Tovra/Model/UsersState.h"
#include "Tovra/Users/AccountEditor.h"
#include "Tovra/Users/AddAccessPopover.h"
#include "Tovra/Users/PrivilegeGrid.h"
#include "Tovra/Users/PrivilegesForm.h"
#include "Tovra/Users/ReviewSheet.h"
#include "Tovra/Users/RolesForm.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/SQL/Quoting.h"
#include "tests/support/widgets/AppWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

namespace tovra::test {
namespace {

using Kind = WorkspaceTab::Kind;
using testing::Not;

constexpr auto password = "Sturdy-pass-42!";

/// Accounts made here are left for the sandbox to take with it.
class UsersViewTest : public testing::Test
{
protected:
    explicit UsersViewTest(bool readOnly = false)
        : app([&] {
              ConnectionProfile profile = database.profile();
              profile.readOnly = readOnly;
              return profile;
          }())
    {
        database.run("CREATE TABLE t (a INT, b INT); CREATE TABLE other (a INT)");
        showPage();
    }

    void showPage()
    {
        HubSections sections = app.session().sections();
        sections.server = ServerSection::users;
        app.session().setSections(sections);
        app.session().open({.kind = Kind::server}, true);
        idle();
    }

    UsersState &users() { return app.session().users(); }
    QWidget *page() { return find<UsersView>(app.window()); }
    AccountEditor *editor() { return find<AccountEditor>(page()); }

    void idle()
    {
        ASSERT_TRUE(eventually([&] {
            return !users().loading() && !users().loadingAccount() && !users().applying() && users().snapshot();
        }));
        settle();
    }

    void openAccount(const QString &user)
    {
        click(page(), "reloadUsers");
        idle();
        clickRow(find<RowList>(page(), "accounts"), user);
        idle();
        ASSERT_TRUE(users().draft());
    }

    void section(const QString &prefix)
    {
        auto *tabs = find<SegmentedControl>(editor(), "userSections");
        const auto index =
            std::ranges::find_if(tabs->items(), [&](const QString &item) { return item.startsWith(prefix); });
        if (index == tabs->items().end())
            throw Error("No section " + prefix + " among " + tabs->items().join(", "));
        click(tabs, tabs->segmentRect(int(index - tabs->items().begin())).center());
        settle();
    }

    void action(const QString &title)
    {
        click(editor(), "accountActions");
        choose(openMenu(), {title});
        settle();
    }

    /// Opens the review, runs it, and waits for the outcome.
    QPointer<Sheet> reviewAndRun(const QString &shot = {})
    {
        click(editor(), "reviewAndApply");
        QPointer<Sheet> sheet = awaitSheet();
        if (!shot.isEmpty())
            snapshot(app.window(), shot);
        click(sheet, "confirm");
        idle();
        return topSheet();
    }

    std::unique_ptr<MySQLClient> logIn(const QString &user)
    {
        return MySQLClient::connect({.port = database.profile().port, .user = user}, password);
    }

    QString grants(const QString &user)
    {
        return database.rows("SHOW GRANTS FOR " + SQL::literal(user) + "@'%'").join("\n");
    }

    TestDatabase database;
    AppWindow app;
};

class ReadOnlyUsersViewTest : public UsersViewTest
{
protected:
    ReadOnlyUsersViewTest() : UsersViewTest(true) {}
};

TEST_F(UsersViewTest, AUserIsCreatedLogsInIsLockedUnlockedGrantedAndDropped)
{
    snapshot(app.window(), "users-list");
    const QString user = uniqueName("made");
    click(page(), "newUser");
    EXPECT_TRUE(shows(editor(), "New user"));
    EXPECT_TRUE(shows(editor(), "Create User…"));
    fill(find<TextField>(editor(), "userName"), user);
    fill(find<TextField>(editor(), "password"), password);
    EXPECT_EQ(find(editor(), "passwordStrength")->accessibleName(), "Good");
    snapshot(app.window(), "users-new");
    section("SQL");
    const QString pending = find<SQLView>(editor(), "pendingSQL")->text();
    EXPECT_THAT(pending, Has("IDENTIFIED BY '••••••';"));
    EXPECT_THAT(pending, Not(Has(password)));
    click(editor(), "pendingSQL.copy");
    EXPECT_EQ(QApplication::clipboard()->text(), pending) << "what is copied is what is shown";
    section("Account");
    // Success closes the review, and the password, which the server keeps only as a hash, is offered once.
    QPointer<Sheet> created = reviewAndRun("users-review");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->objectName(), "createdPassword");
    EXPECT_TRUE(shows(created, "can't be shown again"));
    EXPECT_THAT(visibleText(created), Not(Has(password)));
    click(created, "copyPassword");
    EXPECT_EQ(QApplication::clipboard()->text(), password);
    snapshot(app.window(), "users-created-password");
    click(created, "done");
    EXPECT_TRUE(eventually([&] { return !topSheet(); }));
    ASSERT_TRUE(logIn(user));
    EXPECT_EQ(users().selected(), (AccountName{user, "%"}));
    EXPECT_TRUE(shows(editor(), "No changes"));

    action("Lock Account");
    EXPECT_TRUE(shows(editor(), "1 statement to run"));
    reviewAndRun();
    EXPECT_THAT(errorOf([&] { logIn(user); }), Has("locked"));
    EXPECT_TRUE(shows(editor(), "Locked"));
    action("Unlock Account");
    reviewAndRun();
    EXPECT_TRUE(logIn(user));

    database.run("GRANT SELECT (a), UPDATE (b) ON t TO " + SQL::literal(user) + "@'%'");
    openAccount(user);
    section("Privileges");
    click(editor(), "addAccess");
    auto *popover = dynamic_cast<AddAccessPopover *>(topPopover());
    ASSERT_TRUE(popover);
    pick(find<Picker>(popover, "accessDatabase"), database.name());
    pick(find<Picker>(popover, "accessPreset"), "Read only");
    snapshot(app.window(), "users-add-access");
    click(popover, "addScope");
    click(editor(), "addAccess");
    popover = dynamic_cast<AddAccessPopover *>(topPopover());
    pick(find<SegmentedControl>(popover, "accessKind"), "Table");
    ASSERT_TRUE(eventually([&] { return find<Picker>(popover, "accessObject")->count() == 2; }));
    pick(find<Picker>(popover, "accessObject"), "other");
    click(popover, "addScope");
    EXPECT_TRUE(shows(editor(), "Column privileges: SELECT (a); UPDATE (b)"));
    snapshot(app.window(), "users-privileges");
    reviewAndRun();
    const QString held = grants(user);
    EXPECT_THAT(held, Has("GRANT SELECT, SHOW VIEW ON `" + QString(database.name()).replace("_", "\\_") + "`.*"))
        << "a picked database is exactly that one";
    EXPECT_THAT(held, Has("ON `" + database.name() + "`.`other`"));
    EXPECT_THAT(held, Has("GRANT SELECT (`a`), UPDATE (`b`) ON `" + database.name() + "`.`t`"));

    section("SQL");
    EXPECT_TRUE(shows(editor(), "SHOW GRANTS"));
    snapshot(app.window(), "users-sql");

    action("Drop User…");
    QPointer<Sheet> confirmation = awaitSheet();
    EXPECT_TRUE(shows(confirmation, "Drop " + user + "@%?"));
    click(confirmation, "confirm");
    QPointer<Sheet> review = awaitSheet();
    EXPECT_TRUE(shows(review, "Dropping can't be undone."));
    EXPECT_TRUE(shows(review, "DROP USER '" + user + "'@'%';"));
    snapshot(app.window(), "users-drop");
    // Run writes, and can't be undone: the review opens on Cancel, and Return presses only that.
    EXPECT_EQ(focused()->objectName(), "cancel");
    press("↩");
    ASSERT_TRUE(eventually([&] { return !review; }));
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM mysql.user WHERE User = " + SQL::literal(user)), "1");
    action("Drop User…");
    click(awaitSheet(), "confirm");
    review = awaitSheet();
    click(review, "confirm");
    idle();
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM mysql.user WHERE User = " + SQL::literal(user)), "0");
    EXPECT_FALSE(users().draft());
    EXPECT_TRUE(shows(page(), "Select a user or role"));
}

TEST_F(UsersViewTest, ANewUserIsFilledInAndCreatedByKeysInReadingOrder)
{
    click(page(), "newUser");
    ASSERT_TRUE(shows(editor(), "Create User…"));
    find(editor(), "userSections")->setFocus(Qt::TabFocusReason);
    QStringList order;
    for (int step = 0; step < 40 && !order.contains("reviewAndApply"); ++step) {
        press("Tab");
        order << focused()->objectName();
    }
    for (const char *field : {"userName", "password"}) {
        ASSERT_TRUE(order.contains(field)) << order.join(", ").toStdString();
        EXPECT_LT(order.indexOf(field), order.indexOf("revert")) << order.join(", ").toStdString();
    }

    const QString user = uniqueName("keys");
    find(editor(), "userName")->setFocus(Qt::TabFocusReason);
    type(user);
    find(editor(), "password")->setFocus(Qt::TabFocusReason);
    type(password);
    while (focused()->objectName() != "reviewAndApply")
        press("Tab");
    press("↩");
    QPointer<Sheet> review = awaitSheet();
    for (int step = 0; step < 10 && focused()->objectName() != "confirm"; ++step)
        press("Tab");
    snapshot(app.window(), "users-review-focus");
    press("↩");
    idle();
    ASSERT_TRUE(eventually([&] { return !review; }));
    ASSERT_TRUE(logIn(user));
    // The password is offered once to copy; Return closes that, and the focus goes back to the page.
    QPointer<Sheet> created = awaitSheet();
    ASSERT_EQ(focused()->objectName(), "done");
    press("↩");
    ASSERT_TRUE(eventually([&] { return !created; }));
    settle();
    EXPECT_TRUE(page()->isAncestorOf(focused()))
        << focused()->objectName().toStdString() << " " << focused()->metaObject()->className();
}

TEST_F(UsersViewTest, ALongPlanIsMaskedApartAndThenShownWhole)
{
    click(page(), "newUser");
    fill(find<TextField>(editor(), "userName"), uniqueName("long"));
    fill(find<TextField>(editor(), "password"), password);
    constexpr int databases = 400;
    users().editDraft([&](AccountDraft &draft) {
        for (int number = 1; number <= databases; ++number)
            draft.update(GrantScope::database(QString("long_%1").arg(number, 3, 10, QChar('0'))),
                         [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    });
    ASSERT_EQ(users().plan().statements.size(), databases + 1);

    // Without a turn of the event loop: the section shows at once, and its statements once they are masked.
    AccountEditor *shown = editor();
    users().setSection(UserSection::sql);
    EXPECT_TRUE(shown->findChild<QWidget *>("pendingSQLLoading"));
    EXPECT_FALSE(shown->findChild<QWidget *>("pendingSQL"));
    snapshot(app.window(), "users-sql-masking");
    ASSERT_TRUE(eventually([&] { return findVisible(editor(), "pendingSQL"); }));
    EXPECT_FALSE(editor()->findChild<QWidget *>("pendingSQLLoading"));
    const QStringList lines = find<SQLView>(editor(), "pendingSQL")->text().split('\n');
    ASSERT_EQ(lines.size(), databases + 1);
    EXPECT_THAT(lines.front(), Has("IDENTIFIED BY '••••••';"));
    EXPECT_THAT(lines.join('\n'), Not(Has(password)));
    EXPECT_THAT(lines.back(), Has("`long\\_400`.*"));
    for (const QString &line : lines)
        EXPECT_TRUE(line.endsWith(';')) << line;
}

TEST_F(UsersViewTest, AHalfFailedPlanShowsWhereItStoppedAndARetryFinishesIt)
{
    const QString user = uniqueName("half");
    database.run("CREATE USER " + SQL::literal(user) + "@'%' IDENTIFIED BY 'x'");
    openAccount(user);
    users().editDraft([&](AccountDraft &draft) {
        draft.details.maxQueries = 10;
        draft.update(GrantScope::table(database.name(), "later"),
                     [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    });
    QPointer<Sheet> sheet = reviewAndRun();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(shows(sheet, "Result"));
    EXPECT_TRUE(shows(sheet, "1 of 2 applied."));
    EXPECT_EQ(find<Label>(sheet, "statementError")->text().contains("later"), true);
    EXPECT_FALSE(findVisible(sheet, "confirm")) << "a failed review offers Close only";
    snapshot(app.window(), "users-review-failed");
    click(sheet, "cancel");
    EXPECT_FALSE(users().review());

    database.run("CREATE TABLE later (a INT)");
    section("Limits");
    EXPECT_EQ(find<QSpinBox>(editor(), "maxQueries")->value(), 10);
    EXPECT_TRUE(shows(editor(), "1 statement to run")) << "only the grant is left";
    EXPECT_EQ(reviewAndRun(), nullptr);
    EXPECT_THAT(grants(user), Has("`later`"));
}

// A review of many statements shows them a page at a time, as the lists do, and the one that failed wherever it is.
TEST_F(UsersViewTest, AReviewOfManyStatementsShowsAPageAtATimeAndTheOneThatFailed)
{
    const QString user = uniqueName("many_grants");
    database.run("CREATE USER " + SQL::literal(user) + "@'%' IDENTIFIED BY 'x'");
    constexpr int tables = 60;
    QStringList names;
    for (int number = 1; number <= tables; ++number)
        names << QString("p_%1").arg(number, 2, 10, QChar('0'));
    database.run("CREATE TABLE " + names.join(" (a INT); CREATE TABLE ") + " (a INT)");
    openAccount(user);
    // Sorted last, and missing: the last statement fails.
    names << "q_missing";
    users().editDraft([&](AccountDraft &draft) {
        for (const QString &table : names)
            draft.update(GrantScope::table(database.name(), table),
                         [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    });
    ASSERT_EQ(users().plan().statements.size(), tables + 1);
    const auto rows = [](QWidget *sheet) {
        const auto labels = sheet->findChildren<Label *>();
        return std::ranges::count_if(
            labels, [](Label *label) { return label->isVisible() && label->text().startsWith("GRANT "); });
    };

    click(editor(), "reviewAndApply");
    QPointer<Sheet> sheet = awaitSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(rows(sheet), listPageSize);
    EXPECT_TRUE(shows(sheet, "50 of 61 statements shown"));
    sheet->findChild<QScrollArea *>()->ensureWidgetVisible(find(sheet, "moreStatements"));
    snapshot(app.window(), "users-review-many");
    click(sheet, "confirm");
    idle();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(shows(sheet, "60 of 61 applied."));
    EXPECT_EQ(rows(sheet), listPageSize + 1) << "the page and the statement that failed";
    EXPECT_TRUE(shows(sheet, "51 of 61 statements shown"));
    EXPECT_THAT(find<Label>(sheet, "statementError")->text(), Has("q_missing"));
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app.window()->resize(960, 600);
    settle();
    sheet->findChild<QScrollArea *>()->ensureWidgetVisible(find(sheet, "statementError"));
    EXPECT_THAT(cutLabels(app.window()), testing::IsEmpty());
    snapshot(app.window(), "users-review-many-failed-large");
    Settings::shared().set(Preferences::appTextScale, 1.0);
    app.window()->resize(1280, 800);
    click(sheet, "moreStatements");
    EXPECT_EQ(rows(sheet), tables + 1);
    EXPECT_FALSE(findVisible(sheet, "moreStatements"));
    EXPECT_EQ(sheet->findChildren<Label *>("statementError").size(), 1);
    click(sheet, "cancel");
    EXPECT_THAT(grants(user), Has("`p_60`"));
}

TEST_F(UsersViewTest, AnAccountChangedElsewhereIsRefused)
{
    const QString user = uniqueName("raced");
    database.run("CREATE USER " + SQL::literal(user) + "@'%' IDENTIFIED BY 'x'");
    openAccount(user);
    action("Lock Account");
    database.run("ALTER USER " + SQL::literal(user) + "@'%' WITH MAX_UPDATES_PER_HOUR 4");
    QPointer<Sheet> sheet = reviewAndRun();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(shows(sheet, "was changed on the server since it was opened"));
    EXPECT_THAT(database.value("SHOW CREATE USER " + SQL::literal(user) + "@'%'"), Not(Has("LOCK")));
    click(sheet, "cancel");
    section("Limits");
    EXPECT_EQ(find<QSpinBox>(editor(), "maxUpdates")->value(), 4);
}

TEST_F(UsersViewTest, TheListFiltersCountsAndMarksTheConnectedAccount)
{
    const QString user = uniqueName("Listed");
    database.run("CREATE USER " + SQL::literal(user) + "@'10.%' IDENTIFIED BY 'x' ACCOUNT LOCK");
    click(page(), "reloadUsers");
    idle();
    auto *list = find<RowList>(page(), "accounts");
    fill(find<TextField>(page(), "userSearch"), user.toLower());
    EXPECT_THAT(rowTitles(list), testing::ElementsAre("USERS  1", user, "ROLES  0", "No matches"));
    EXPECT_EQ(list->row(1).subtitle, "10.%");
    EXPECT_EQ(list->row(1).trailing, "Locked");
    fill(find<TextField>(page(), "userSearch"), "no such account at all");
    EXPECT_THAT(rowTitles(list), testing::ElementsAre("USERS  0", "No matches", "ROLES  0", "No matches"));
    fill(find<TextField>(page(), "userSearch"), "");
    EXPECT_EQ(find<Label>(page(), "userCount")->text(), counted(users().userCount(), "user"));
    const AccountName you = *users().snapshot()->currentUser;
    for (int row = 0; row < list->count(); ++row) {
        const ListRow shown = list->row(row);
        const bool isYou =
            shown.title == you.user && shown.subtitle.startsWith(you.host == "%" ? "any host" : you.host);
        EXPECT_EQ(shown.detail, isYou ? "YOU" : "") << shown.title;
    }

    click(page(), "newUser");
    EXPECT_EQ(list->currentRow(), -1) << "a new draft marks no row";
    app.window()->resize(960, 600);
    snapshot(app.window(), "users-small");
    app.session().open({.kind = Kind::console}, true);
    showPage();
    EXPECT_TRUE(shows(page(), "New user")) << "the draft outlasts the page";
}

TEST_F(UsersViewTest, EverySectionOfARealAccountFitsWithLargeText)
{
    const QString user = uniqueName("reporting_service"), name = SQL::literal(user) + "@'%'";
    database.run("CREATE USER " + name
                 + " IDENTIFIED BY 'x' WITH MAX_QUERIES_PER_HOUR 500 MAX_USER_CONNECTIONS 8;"
                   "CREATE USER "
                 + SQL::literal(uniqueName("a_rather_long_account_name_for_the_list"))
                 + "@'192.168.%';"
                   "CREATE PROCEDURE refresh_totals() SELECT 1;"
                   "GRANT PROCESS, RELOAD ON *.* TO "
                 + name
                 + ";"
                   "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE TEMPORARY TABLES ON "
                 + SQL::ident(database.name()) + ".* TO " + name
                 + ";"
                   "GRANT SELECT (a), UPDATE (b) ON t TO "
                 + name
                 + ";"
                   "GRANT ALTER, INDEX ON other TO "
                 + name
                 + ";"
                   "GRANT EXECUTE ON PROCEDURE refresh_totals TO "
                 + name);
    // The smallest window, with the largest text.
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app.window()->resize(960, 600);
    openAccount(user);
    const auto whole = [&](const char *name) {
        const QWidget *widget = find(editor(), name);
        return widget->visibleRegion().boundingRect() == widget->rect();
    };
    for (const char *shown : {"Account", "Privileges", "Limits", "SQL"}) {
        section(shown);
        EXPECT_THAT(cutLabels(app.window()), testing::IsEmpty()) << shown;
        EXPECT_TRUE(whole("accountActions")) << shown;
        EXPECT_TRUE(whole("reviewAndApply")) << shown;
        // The boxes paint their own labels, so cutLabels doesn't see them.
        for (const PrivilegeGrid *grid : editor()->findChildren<PrivilegeGrid *>()) {
            QFont changed = grid->font();
            changed.setWeight(QFont::DemiBold);
            const int indicator = grid->style()->pixelMetric(QStyle::PM_IndicatorWidth);
            for (const PrivilegeGrid::Box &box : grid->boxes()) {
                EXPECT_GE(grid->boxRect(box.name).width(),
                          indicator + QFontMetrics(changed).horizontalAdvance(box.label))
                    << box.label;
            }
        }
        snapshot(app.window(), QString("users-large-") + shown);
    }
    section("Privileges");
    EXPECT_TRUE(whole("addAccess"));
    click(editor(), "addAccess");
    ASSERT_TRUE(topPopover());
    EXPECT_THAT(cutLabels(topPopover()), testing::IsEmpty());
    snapshot(app.window(), "users-large-add-access");
    press("Esc");
    // The longest title of the page wraps rather than widening it.
    section("Account");
    find<QScrollArea>(editor())->ensureWidgetVisible(find(editor(), "expireNow"));
    settle();
    EXPECT_TRUE(whole("expireNow"));
    snapshot(app.window(), "users-large-password");
    section("Limits");
    fill(find<NumberField>(editor(), "maxUpdates"), "100");
    click(editor(), "reviewAndApply");
    QPointer<Sheet> review = awaitSheet();
    EXPECT_THAT(cutLabels(review), testing::IsEmpty());
    snapshot(app.window(), "users-large-review");
    click(review, "cancel");

    // A new user's editor, whose host field has its presets and its note beside it, and whose cards differ.
    click(editor(), "Revert");
    click(page(), "newAccount");
    choose(openMenu(), {"New User"});
    idle();
    ASSERT_TRUE(users().draft() && users().draft()->isNew);
    const auto *scroll = find<QScrollArea>(editor());
    for (const QString shown : {"Account", "Privileges", "Limits", "SQL"}) {
        section(shown);
        EXPECT_THAT(cutLabels(app.window()), testing::IsEmpty()) << shown;
        EXPECT_LE(scroll->widget()->width(), scroll->viewport()->width()) << shown << ": nothing is cut at the right";
        EXPECT_TRUE(whole("reviewAndApply")) << shown;
        snapshot(app.window(), "users-large-new-" + shown);
    }
    section("Account");
    scroll->verticalScrollBar()->setValue(0);
    settle();
    EXPECT_TRUE(whole("hostPresets"));
    EXPECT_TRUE(whole("hostNote"));
    snapshot(app.window(), "users-large-new-host");
    Settings::shared().set(Preferences::appTextScale, 1.0);
}

/// The question before dropping the connected account is read whole, its first words too, in either window.
TEST_F(UsersViewTest, DroppingYourOwnAccountAsksInWords)
{
    const AccountName you = *users().snapshot()->currentUser;
    database.run("CREATE PROCEDURE kept_by_you() SELECT 1; CREATE VIEW seen_by_you AS SELECT 1 AS a");
    for (const auto &[size, scale] : {std::pair(QSize(1280, 800), 1.0), {QSize(960, 600), 1.3}}) {
        Settings::shared().set(Preferences::appTextScale, scale);
        app.window()->resize(size);
        openAccount(you.user);
        action("Drop User…");
        QPointer<Sheet> question = awaitSheet();
        EXPECT_TRUE(shows(question, "This is the account Tovra is connected as"));
        EXPECT_THAT(cutLabels(question), testing::IsEmpty()) << scale;
        snapshot(app.window(), scale > 1 ? "users-drop-yourself-large" : "users-drop-yourself");
        click(question, "cancel");
        settle();
    }
    Settings::shared().set(Preferences::appTextScale, 1.0);
    EXPECT_FALSE(users().confirmDrop());
}

/// A new user's form, with its generated password and the line that says to copy it, stays within the window.
TEST_F(UsersViewTest, ANewUserFitsWithLargeText)
{
    Settings::shared().set(Preferences::appTextScale, 1.3);
    app.window()->resize(960, 600);
    click(page(), "newUser");
    settle();
    const auto *area = find<QScrollArea>(editor());
    EXPECT_LE(area->widget()->width(), area->viewport()->width()) << "the page scrolls sideways";
    for (const char *name : {"hostPresets", "copyPassword"}) {
        QWidget *widget = find(editor(), name);
        find<QScrollArea>(editor())->ensureWidgetVisible(widget);
        settle();
        EXPECT_EQ(widget->visibleRegion().boundingRect(), widget->rect()) << name;
    }
    EXPECT_THAT(cutLabels(app.window()), testing::IsEmpty());
    snapshot(app.window(), "users-large-new");
    Settings::shared().set(Preferences::appTextScale, 1.0);
}

TEST_F(ReadOnlyUsersViewTest, AReadOnlyProfileCanLookButChangeNothing)
{
    EXPECT_FALSE(findVisible(page(), "newUser"));
    EXPECT_FALSE(findVisible(page(), "newAccount"));
    const QString user = uniqueName("looked");
    database.run("CREATE USER " + SQL::literal(user) + "@'%' IDENTIFIED BY 'x'");
    openAccount(user);
    EXPECT_TRUE(shows(editor(), "Read-only connection"));
    EXPECT_FALSE(findVisible(editor(), "reviewAndApply"));
    EXPECT_FALSE(find<TextField>(editor(), "userName")->isEnabled());
    click(editor(), "accountActions");
    EXPECT_EQ(menuTitles(openMenu()), (QStringList{"Copy CREATE Statement", "Open in Query Tab"}));
    press("Esc");
    section("SQL");
    EXPECT_TRUE(find(editor(), "createSQL")->isEnabled());
    snapshot(app.window(), "users-read-only");

    users().setReview(QStringList{"DROP USER " + SQL::literal(user) + "@'%'"});
    QPointer<Sheet> sheet = awaitSheet();
    click(sheet, "confirm");
    idle();
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM mysql.user WHERE User = " + SQL::literal(user)), "1");
}

TEST_F(UsersViewTest, AnotherAccountsCardsShowItsOwnScopes)
{
    const QString first = uniqueName("first"), second = uniqueName("second");
    database.run("CREATE USER " + SQL::literal(first) + "@'%'; CREATE USER " + SQL::literal(second)
                 + "@'%';"
                   "GRANT SELECT ON alpha_db.* TO "
                 + SQL::literal(first)
                 + "@'%';"
                   "GRANT INSERT ON beta_db.* TO "
                 + SQL::literal(second)
                 + "@'%';"
                   "GRANT DELETE ON gamma_db.* TO "
                 + SQL::literal(second) + "@'%'");
    openAccount(first);
    section("Privileges");
    EXPECT_TRUE(shows(editor(), "alpha_db"));
    openAccount(second);
    EXPECT_TRUE(shows(editor(), "gamma_db"));
    const QString text = visibleText(editor());
    EXPECT_THAT(text, Has("beta_db\ninsert"));
    EXPECT_THAT(text, Not(Has("alpha_db")));
    users().editDraft([](AccountDraft &draft) {
        std::erase_if(draft.grants,
                      [](const ScopeGrant &grant) { return grant.scope.level != PrivilegeLevel::global; });
    });
    EXPECT_TRUE(shows(editor(), "No database-level access yet."));
    EXPECT_THAT(visibleText(editor()), Not(Has("beta_db")));
}

// An account with more scopes than a page holds shows a page of cards, and more when asked; a scope that the draft
// adds shows wherever it sorts, and the plan covers every scope whether it shows or not.
TEST_F(UsersViewTest, AnAccountWithManyScopesShowsThemAPageAtATime)
{
    const QString user = uniqueName("many");
    const qsizetype count = PrivilegesForm::pageSize * 2 + 7;
    database.run("CREATE USER " + SQL::literal(user) + "@'%'");
    database.run(QString("INSERT INTO mysql.db (Host, Db, User, Select_priv) SELECT '%', CONCAT('db_', LPAD(seq, 4, "
                         "'0')), %1, 'Y' FROM seq_1_to_%2; FLUSH PRIVILEGES")
                     .arg(SQL::literal(user))
                     .arg(count));
    openAccount(user);
    section("Privileges");
    const auto cards = [&] { return editor()->findChildren<QWidget *>("scopeCard").size(); };
    ASSERT_TRUE(eventually([&] { return cards() == PrivilegesForm::pageSize + 1; })) << cards();
    EXPECT_THAT(visibleText(editor()), Has("50 of 107 databases, tables and routines shown"));
    EXPECT_THAT(visibleText(editor()), Not(Has("db_0051")));

    users().editDraft([](AccountDraft &draft) {
        draft.update(GrantScope::database("zzlast"), [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    });
    EXPECT_TRUE(shows(editor(), "zzlast"));
    EXPECT_THAT(users().plan().statements,
                testing::ElementsAre("GRANT SELECT ON `zzlast`.* TO " + SQL::literal(user) + "@'%'"));

    settle();
    editor()->findChild<QScrollArea *>()->ensureWidgetVisible(find(editor(), "moreScopes"));
    snapshot(app.window(), "users-many-scopes");
    for (int page = 0; page < 2; ++page)
        click(editor(), "moreScopes");
    ASSERT_TRUE(eventually([&] { return cards() == count + 2; }));
    EXPECT_FALSE(findVisible(editor(), "moreScopes"));
    EXPECT_TRUE(shows(editor(), "db_0107"));
}

// A user holding more roles than a page shows, and a role held by more users: each list shows a page, and more when
// asked. Boxes ticked on the rows shown, over several pages, apply exactly those changes; the roles held but never
// shown stay granted.
TEST_F(UsersViewTest, ManyRolesAndMembersShowAPageAtATimeAndApplyExactly)
{
    // Named to sort after the few roles that other tests make on the shared server, which then still show first.
    const QString stem = uniqueName("zz_many"), user = stem + "_user";
    const qsizetype count = RolesForm::pageSize * 2 + 7;
    const auto role = [&](int number) { return stem + '_' + QString::number(number).rightJustified(3, '0'); };
    // Every role but the 70th goes to the user; the last few sort past two pages. We may pass each on, as the maker of
    // a role may.
    database.run(QString(R"(
        CREATE USER %3@'%';
        INSERT INTO mysql.global_priv (Host, User, Priv)
        SELECT '', CONCAT('%1_', LPAD(seq, 3, '0')), '{"access":0,"is_role":true}' FROM seq_1_to_%2;
        INSERT INTO mysql.global_priv (Host, User, Priv)
        SELECT '%', CONCAT('%1_member_', LPAD(seq, 3, '0')), '{"access":0,"plugin":"mysql_native_password"}'
        FROM seq_1_to_%2;
        INSERT INTO mysql.roles_mapping (Host, User, Role, Admin_option)
        SELECT '%', CONCAT('%1_member_', LPAD(seq, 3, '0')), '%1_001', 'N' FROM seq_1_to_%2;
        INSERT INTO mysql.roles_mapping (Host, User, Role, Admin_option)
        SELECT '%', %3, CONCAT('%1_', LPAD(seq, 3, '0')), 'N' FROM seq_1_to_%2 WHERE seq <> 70;
        INSERT INTO mysql.roles_mapping (Host, User, Role, Admin_option)
        SELECT '%', %4, CONCAT('%1_', LPAD(seq, 3, '0')), 'Y' FROM seq_1_to_%2;
        FLUSH PRIVILEGES)")
                     .arg(stem)
                     .arg(count)
                     .arg(SQL::literal(user), SQL::literal(database.profile().user)));

    const auto rows = [&](const QString &kind) {
        const auto boxes = editor()->findChildren<QCheckBox *>();
        return std::ranges::count_if(
            boxes, [&](QCheckBox *box) { return box->objectName().startsWith(kind) && box->isVisible(); });
    };
    const auto roleCount = [&] { return grouped(qsizetype(users().roles().size())); };
    // The end of a list, in the window as it is and in the smallest one with the largest text, where nothing is cut.
    const auto lookAtFoot = [&](const char *foot, const QString &shot) {
        for (const double scale : {1.0, 1.3}) {
            Settings::shared().set(Preferences::appTextScale, scale);
            app.window()->resize(scale > 1 ? QSize(960, 600) : QSize(1280, 800));
            settle();
            editor()->findChild<QScrollArea *>()->ensureWidgetVisible(find(editor(), foot));
            settle();
            EXPECT_THAT(cutLabels(app.window()), testing::IsEmpty()) << scale;
            snapshot(app.window(), shot + (scale > 1 ? "-large" : ""));
        }
        Settings::shared().set(Preferences::appTextScale, 1.0);
        app.window()->resize(1280, 800);
    };
    openAccount(role(1));
    section("Members");
    EXPECT_THAT(visibleText(editor()), Has(QString("Members (%1)").arg(count + 2)));
    EXPECT_THAT(visibleText(editor()), Has(QString("50 of %1 members shown").arg(count + 2)));
    // The test's own account sorts first.
    EXPECT_THAT(visibleText(editor()), Has(stem + "_member_049@%"));
    EXPECT_THAT(visibleText(editor()), Not(Has(stem + "_member_050@%")));
    EXPECT_THAT(visibleText(editor()), Has("50 of " + grouped(qsizetype(users().roles().size()) - 1) + " roles shown"));
    lookAtFoot("moreMembers", "users-many-members");
    click(editor(), "moreMembers");
    EXPECT_THAT(visibleText(editor()), Has(stem + "_member_099@%"));
    click(editor(), "moreMembers");
    EXPECT_THAT(visibleText(editor()), Has(stem + "_member_107@%"));
    EXPECT_FALSE(findVisible(editor(), "moreMembers"));

    openAccount(user);
    section("Roles");
    EXPECT_EQ(rows("granted."), RolesForm::pageSize);
    EXPECT_THAT(visibleText(editor()), Has("50 of " + roleCount() + " roles shown"));
    lookAtFoot("moreRoles", "users-many-roles");
    const auto tick = [&](const QString &box, int number) {
        while (!findVisible(editor(), box + role(number)))
            click(editor(), "moreRoles");
        click(find<QCheckBox>(editor(), box + role(number)));
    };
    tick("granted.", 2);
    tick("admin.", 3);
    // MariaDB activates one default role: the one ticked last replaces the one before.
    tick("default.", 5);
    tick("default.", 4);
    EXPECT_FALSE(find<QCheckBox>(editor(), "default." + role(5))->isChecked());
    tick("granted.", 70);
    EXPECT_GT(rows("granted."), RolesForm::pageSize);
    const QString account = SQL::literal(user) + "@'%'";
    EXPECT_EQ(users().plan().statements,
              (QStringList{"REVOKE " + SQL::literal(role(2)) + " FROM " + account,
                           "GRANT " + SQL::literal(role(3)) + " TO " + account + " WITH ADMIN OPTION",
                           "GRANT " + SQL::literal(role(70)) + " TO " + account,
                           "SET DEFAULT ROLE " + SQL::literal(role(4)) + " FOR " + account}));

    reviewAndRun();
    const QStringList grantsNow = grants(user).split('\n');
    for (int number = 1; number <= count; ++number) {
        const QString line = "GRANT `" + role(number) + "` TO `" + user + "`@`%`";
        EXPECT_EQ(grantsNow.contains(line), number != 2 && number != 3) << line.toStdString();
        EXPECT_EQ(grantsNow.contains(line + " WITH ADMIN OPTION"), number == 3) << line.toStdString();
    }
    EXPECT_TRUE(grantsNow.contains("SET DEFAULT ROLE `" + role(4) + "` FOR `" + user + "`@`%`"));
    EXPECT_TRUE(users().plan().statements.isEmpty()) << users().plan().statements.join("; ");
}

TEST_F(UsersViewTest, RolesAndNotesFollowTheServersCapabilities)
{
    EXPECT_TRUE(users().caps().roles) << "MariaDB's roles are offered";
    const QString user = uniqueName("roled");
    database.run("CREATE USER " + SQL::literal(user) + "@'%' IDENTIFIED BY 'x'");
    click(page(), "reloadUsers");
    idle();
    // A server with roles and notes, as its snapshot reads.
    UserAdminSnapshot server = *users().snapshot();
    // Named apart from the roles that other tests make on the shared server.
    const AccountDetails reader{.name = {uniqueName("reader"), "%"}, .locked = true, .isRole = true},
        writer{.name = {uniqueName("writer"), "%"}, .isRole = true};
    const QString readerName = reader.name.display();
    server.accounts.push_back(reader);
    server.accounts.push_back(writer);
    // In the order a load gives, which the rows follow, so that the roles of other tests don't page these out.
    std::ranges::sort(server.accounts, std::less(), &AccountDetails::name);
    server.members[reader.name] = {{user, "%"}};
    users().adoptSnapshot(server, UserAdminCapabilities::forVersion("8.0.36"));
    auto *list = find<RowList>(page(), "accounts");
    EXPECT_THAT(rowTitles(list), testing::IsSupersetOf({reader.name.user, writer.name.user}));

    const auto account = std::ranges::find(server.accounts, user, [](const AccountDetails &a) { return a.name.user; });
    users().open(*account);
    idle();
    EXPECT_TRUE(findVisible(editor(), "comment")) << "a server with notes";
    section("Roles");
    EXPECT_TRUE(shows(editor(), "Can grant it"));
    auto *admin = find<QCheckBox>(editor(), "admin." + readerName);
    EXPECT_FALSE(admin->isEnabled()) << "only a granted role can be passed on";
    click(find<QCheckBox>(editor(), "granted." + readerName));
    EXPECT_TRUE(admin->isEnabled());
    click(find<QCheckBox>(editor(), "default." + readerName));
    click(admin);
    // MySQL activates several default roles.
    click(find<QCheckBox>(editor(), "granted." + writer.name.display()));
    click(find<QCheckBox>(editor(), "default." + writer.name.display()));
    EXPECT_EQ(users().draft()->defaultRoles, (std::set<AccountName>{reader.name, writer.name}));
    click(find<QCheckBox>(editor(), "granted." + writer.name.display()));
    EXPECT_EQ(users().draft()->roles, (std::vector<RoleGrant>{{reader.name, true}}));
    EXPECT_TRUE(users().draft()->defaultRoles.contains(reader.name));
    EXPECT_THAT(users().plan().statements.join("\n"),
                Has("GRANT " + reader.name.sql() + " TO '" + user + "'@'%' WITH ADMIN OPTION"));
    EXPECT_EQ(find<SegmentedControl>(editor(), "userSections")->items().value(2), "Roles (1)");
    snapshot(app.window(), "users-roles");

    click(find<QCheckBox>(editor(), "granted." + readerName));
    EXPECT_TRUE(users().draft()->roles.empty());
    EXPECT_FALSE(users().draft()->defaultRoles.contains(reader.name)) << "ungranting drops the default too";

    users().startNew(true);
    settle();
    EXPECT_EQ(find<SegmentedControl>(editor(), "userSections")->items().value(2), "Members");
    EXPECT_TRUE(shows(editor(), "Create Role…"));
    section("Members");
    EXPECT_TRUE(findVisible(editor(), "granted." + readerName));
    EXPECT_FALSE(findVisible(editor(), "default." + readerName)) << "a role has no default roles";
    EXPECT_THAT(visibleText(editor()), Not(Has("Members (")));
}

TEST(ReviewWarnings, NameTheConnectedAccountDropsRenamesAndProduction)
{
    const AccountName you{"app", "%"};
    EXPECT_EQ(
        ReviewSheet::warnings(
            {"ALTER USER 'app'@'%' ACCOUNT LOCK", "DROP USER 'x'@'%'", "RENAME USER 'y'@'%' TO 'z'@'%'"}, you, true),
        (QStringList{"These change the account Tovra is connected as (app@%). Keep at least one way back in.",
                     "Dropping can't be undone.", "Apps logging in with the old name will fail until they're updated.",
                     "This is a Production connection."}));
    EXPECT_EQ(ReviewSheet::warnings({"drop user 'x'@'%'", "KILL 4"}, std::nullopt, false), QStringList());
}

} // namespace
} // namespace tovra::test
