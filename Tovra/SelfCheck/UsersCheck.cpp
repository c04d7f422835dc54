#include "Tovra/Model/UsersState.h"
#include "Tovra/SelfCheck/CheckSteps.h"
#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Snapshots.h"
#include "TovraCore/SQL/Redaction.h"
#include "TovraCore/Users/PrivilegeCatalog.h"

namespace tovra::UITest {

namespace {

/// Statements, with their passwords masked: a log is no place for them.
QStringList masked(const QStringList &statements)
{
    QStringList shown;
    for (const QString &statement : statements)
        shown << SQL::redactingSecrets(statement);
    return shown;
}

QString appliedText(const UsersState &users)
{
    QStringList results;
    for (const AppliedStatement &statement : users.applied())
        results << SQL::redactingSecrets(statement.sql) + " → " + statement.error.value_or("ok");
    return list(results);
}

void applyAndWait(UsersState &users, const QStringList &statements)
{
    users.apply(statements);
    awaitState([&users] { return !users.applying() && !users.loading() && !users.loadingAccount(); });
}

} // namespace

std::optional<int> usersModule(AppModel &app)
{
    ConnectionSession &session = openFirstProfile(app);
    const QString folder = outputFolder();
    useDatabase(session, "shop");
    UsersState &users = session.users();
    HubSections sections = session.sections();
    sections.server = ServerSection::users;
    session.setSections(sections);
    session.open({.kind = WorkspaceTab::Kind::server}, true);
    awaitState([&users] { return users.snapshot() && !users.loading(); });
    pause(2.0);

    // The server's own accounts stay out of the list, MariaDB's as well as MySQL's.
    const std::vector<AccountDetails> accounts =
        users.snapshot() ? users.snapshot()->accounts : std::vector<AccountDetails>();
    QStringList listed;
    for (const AccountDetails &account : accounts) {
        if (!account.name.user.startsWith("mysql.") && account.name.user != "mariadb.sys")
            listed << account.name.display() + (account.isRole ? " (role)" : "");
    }
    log("accounts: " + list(listed) + " error=" + users.error().value_or("-"));
    Snapshots::capture("1-list", folder);

    const auto appAccount =
        std::ranges::find(accounts, QString("app"), [](const auto &each) { return each.name.user; });
    if (appAccount == accounts.end())
        return 1;
    auto opened = std::make_shared<bool>(false);
    users.open(*appAccount, [opened] { *opened = true; });
    awaitState([opened] { return *opened; });
    pause(0.8);
    Snapshots::capture("2-account", folder);
    int number = 3;
    for (const UserSection section :
         {UserSection::privileges, UserSection::roles, UserSection::limits, UserSection::sql}) {
        users.setSection(section);
        pause(0.6);
        Snapshots::capture(QString::number(number++) + '-' + rawValue(section).toLower(), folder);
    }

    users.setSection(UserSection::privileges);
    users.editDraft([](AccountDraft &draft) {
        draft.update(GrantScope::database("shop"), [](ScopeGrant &grant) { grant.privileges.remove("DELETE"); });
        draft.update(GrantScope::table("shop", "orders"), [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    });
    pause(0.5);
    Snapshots::capture("7-privileges-edited", folder);
    const UsersState::Plan plan = users.plan();
    log("plan: " + list(plan.error ? QStringList() : masked(plan.statements)));
    users.setReview(plan.error ? std::nullopt : std::optional(plan.statements));
    pause(0.8);
    Snapshots::capture("8-review", folder);
    if (const std::optional<QStringList> review = users.review())
        applyAndWait(users, *review);
    pause(0.8);
    log("after apply: " + appliedText(users) + " review=" + (users.review() ? "open" : "closed"));
    log("grants now: " + list(users.grantLines()));

    // A new user, with a password of its own, read-only on shop and holding the role; it goes again at the end.
    users.dismissReview();
    users.startNew(false);
    const auto role =
        std::ranges::find_if(accounts, [](const auto &each) { return each.isRole && each.name.user == "writer"; });
    const AccountName writer = role != accounts.end() ? role->name : AccountName{.user = "writer", .host = "%"};
    const QString password = "nb-" + QUuid::createUuid().toString(QUuid::Id128);
    users.editDraft([&](AccountDraft &draft) {
        draft.details.name.user = "newbie";
        draft.password = password;
        draft.update(GrantScope::database("shop"),
                     [](ScopeGrant &grant) { grant.privileges = GrantPreset::readOnly.privileges; });
        draft.roles = {RoleGrant{.role = writer}};
    });
    pause(0.6);
    Snapshots::capture("9-new-user", folder);
    const UsersState::Plan created = users.plan();
    if (!created.error) {
        log("new plan: " + list(masked(created.statements)));
        applyAndWait(users, created.statements);
    }
    log("created: " + appliedText(users) + " selected=" + (users.selected() ? users.selected()->display() : "-"));
    pause(0.6);
    Snapshots::capture("10-created", folder);
    try {
        ask(session, "DROP USER IF EXISTS 'newbie'@'%'");
    } catch (const Error &error) {
        log("newbie stays: " + error.message());
    }
    return 0;
}

} // namespace tovra::UITest
