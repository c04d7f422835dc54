#include "TovraCore/Users/UserAdmin.h"

#include "TovraCore/Platform/TovraPaths.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Users/UserAdminSQL.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {

using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::IsSupersetOf;
using testing::Not;

/// Edits accounts on the real server. They are left for the sandbox to take with it.
class Accounts : public testing::Test
{
protected:
    AccountDraft newUser(const QString &stem = "user")
    {
        AccountDraft draft = AccountDraft::newUser(caps);
        draft.details.name.user = uniqueName(stem);
        draft.password = password;
        return draft;
    }

    UserAdmin::LoadedAccount load(const AccountName &name)
    {
        const auto accounts = UserAdmin::load(db.client(), caps).accounts;
        const auto account = std::ranges::find(accounts, name, &AccountDetails::name);
        if (account == accounts.end())
            throw Error(name.display() + " isn't listed");
        return UserAdmin::loadDraft(*account, db.client(), caps);
    }

    /// Runs the plan, and returns what the server then holds.
    AccountDraft apply(const std::optional<AccountDraft> &original, const AccountDraft &draft)
    {
        for (const QString &sql : UserAdminSQL::plan(original, draft, caps))
            db.client().query(sql);
        return load(draft.details.name).draft;
    }

    AccountDraft edit(const AccountDraft &original, const std::function<void(AccountDraft &)> &change)
    {
        AccountDraft draft = original;
        change(draft);
        return apply(original, draft);
    }

    std::unique_ptr<MySQLClient> logIn(const AccountDraft &account, const QString &with)
    {
        return MySQLClient::connect({.port = db.profile().port, .user = account.details.name.user}, with);
    }

    QString createText(const AccountDraft &account)
    {
        return UserAdmin::showCreate(db.client(), account.details.name).value_or("");
    }

    const QString password = R"(hunter2 'o"\n\ é)";
    TestDatabase db{"CREATE TABLE t (a INT, `b, c` INT); CREATE TABLE other (a INT); CREATE PROCEDURE p() DO 1"};
    const UserAdminCapabilities caps = UserAdminCapabilities::forServer(db.client().flavor());
    const GrantScope table = GrantScope::table(db.name(), "t");
};

TEST_F(Accounts, ALockedUserReadsBackAsDraftedAndCanDoExactlyWhatWasGranted)
{
    const TestDatabase picked("CREATE TABLE t (a INT)"),
        lookalike("CREATE TABLE t (a INT)", QString(picked.name()).replace('_', 'X'));
    AccountDraft draft = newUser(R"(o'x\`" TO a)");
    draft.details.locked = true;
    draft.details.maxQueries = 1000;
    draft.details.maxUserConnections = 3;
    draft.expiry = PasswordExpiry::days(90);
    draft.update(GrantScope::routine("PROCEDURE", db.name(), "p"),
                 [](ScopeGrant &grant) { grant.privileges = {"EXECUTE"}; });
    draft.update(table, [](ScopeGrant &grant) {
        grant = {grant.scope, {"INSERT"}, false, true, {{"SELECT", {"b, c"}}}};
    });
    draft.update(GrantScope::database(picked.name()),
                 [](ScopeGrant &grant) { GrantPreset::readOnly.applyTo(grant, {}); });
    const QSet<QString> known = UserAdmin::load(db.client(), caps).privilegeNames();
    draft.update(GrantScope::global(), [&](ScopeGrant &grant) { GrantPreset::monitoring.applyTo(grant, known); });
    EXPECT_EQ(draft.grants[0].privileges, (QSet<QString>{"PROCESS", "BINLOG MONITOR"}));

    const AccountDraft loaded = apply(std::nullopt, draft);
    draft.isNew = false;
    draft.password.clear();
    draft.details.passwordLifetime = 90;
    draft.details.passwordLastChanged = loaded.details.passwordLastChanged.value();
    EXPECT_EQ(loaded, draft);
    EXPECT_THAT(UserAdminSQL::plan(loaded, draft, caps), IsEmpty());
    EXPECT_THAT(errorOf([&] { logIn(loaded, password); }), Has("locked"));

    edit(loaded, [](AccountDraft &account) { account.details.locked = false; });
    const auto user = logIn(loaded, password);
    user->use(db.name());
    for (const QString &sql : QStringList{"SELECT * FROM " + picked.name() + ".t", "INSERT INTO t VALUES (1, 2)",
                                          "SELECT `b, c` FROM t", "CALL p()"})
        EXPECT_EQ(errorOf([&] { user->query(sql); }), "") << sql;
    for (const QString &sql :
         QStringList{"SELECT * FROM " + lookalike.name() + ".t", "DELETE FROM " + picked.name() + ".t",
                     "SELECT a FROM t", "SELECT * FROM other", "DROP PROCEDURE p"})
        EXPECT_THAT(errorOf([&] { user->query(sql); }), Has("denied")) << sql;
    EXPECT_THAT(errorOf([&] { UserAdmin::load(*user, caps); }),
                Has("Listing users needs SELECT on mysql.user. (SELECT command denied"));

    EXPECT_THAT(UserAdmin::sessions(db.client(), loaded.details.name.user), ElementsAre(*user->connectionID()));
    EXPECT_THAT(UserAdmin::sessions(db.client(), loaded.details.name.user.toUpper()), IsEmpty());
    EXPECT_THAT(filesContaining(TovraPaths::root(), "CREATE USER"), Not(IsEmpty()));
    EXPECT_THAT(filesContaining(TovraPaths::root(), "hunter2"), IsEmpty());
    const QString hash = db.value("SELECT PASSWORD(" + SQL::literal(password) + ')');
    EXPECT_THAT(load(loaded.details.name).grantLines << createText(loaded),
                testing::AllOf(Contains(Has("IDENTIFIED")), Each(Not(Has(hash)))));
}

TEST_F(Accounts, AnyGrantOnATableCanBecomeAnyOther)
{
    const std::optional<ScopeGrant> states[] = {
        std::nullopt,
        ScopeGrant{.scope = table, .columnPrivileges = {{"SELECT", {"a"}}, {"UPDATE", {"b, c"}}}},
        ScopeGrant{.scope = table, .privileges = {"SELECT", "DELETE"}, .columnPrivileges = {{"SELECT", {"a"}}}},
        ScopeGrant{.scope = table, .privileges = {"SELECT", "UPDATE"}, .grantOption = true},
        ScopeGrant{.scope = table, .grantOption = true, .columnPrivileges = {{"SELECT", {"b, c"}}}},
        ScopeGrant{.scope = table, .all = true, .grantOption = true},
    };
    AccountDraft account = apply(std::nullopt, newUser());
    for (const auto &from : states) {
        for (const auto &to : states) {
            for (const auto &state : {from, to}) {
                AccountDraft draft = account;
                draft.grants.resize(1);
                if (state)
                    draft.grants.push_back(*state);
                SCOPED_TRACE(UserAdminSQL::plan(account, draft, caps).join('\n'));
                account = apply(account, draft);
                ASSERT_EQ(account.grant(table), state);
            }
        }
    }
}

TEST_F(Accounts, RenamesAndExpiresAtOnceWithANewLifetime)
{
    const AccountDraft changed = edit(apply(std::nullopt, newUser()), [](AccountDraft &draft) {
        draft.details.name = {uniqueName("renamed"), "10.0.%"};
        draft.details.ssl = SSLRequirement::x509;
        draft.expireNow = true;
        draft.expiry = PasswordExpiry::never();
    });
    EXPECT_TRUE(changed.details.passwordExpired);
    EXPECT_EQ(changed.expiry, PasswordExpiry::never());
    EXPECT_EQ(changed.details.ssl, SSLRequirement::x509);

    db.client().query(UserAdminSQL::drop(changed.details));
    EXPECT_THAT(errorOf([&] { load(changed.details.name); }), Has("isn't listed"));
}

TEST_F(Accounts, ANewPasswordKeepsTheWaysToLogIn)
{
    const AccountDraft socket =
        edit(apply(std::nullopt, newUser()), [](AccountDraft &draft) { draft.details.plugin = "unix_socket"; });
    EXPECT_EQ(socket.details.plugin, "unix_socket");
    EXPECT_THAT(errorOf([&] { edit(socket, [](AccountDraft &draft) { draft.password = "x"; }); }),
                Has("doesn't use a password"));

    db.run("ALTER USER " + socket.details.name.sql()
           + " IDENTIFIED VIA mysql_native_password USING 'invalid' OR unix_socket");
    const AccountDraft both =
        edit(load(socket.details.name).draft, [&](AccountDraft &draft) { draft.password = password; });
    EXPECT_THAT(createText(both), Has("OR unix_socket"));
    EXPECT_EQ(errorOf([&] { logIn(both, password); }), "");
    EXPECT_THAT(filesContaining(TovraPaths::root(), "hunter2"), IsEmpty());
}

TEST_F(Accounts, ARoleIsNeverTakenForTheUserOfTheSameNameOrForARoleItHolds)
{
    const AccountDraft user = apply(std::nullopt, newUser());
    const AccountName name{.user = user.details.name.user, .isHostless = true};
    db.run(QString("CREATE ROLE %1; CREATE ROLE %1_held; GRANT DROP ON other TO %1_held; GRANT %1_held TO %1")
               .arg(name.user));

    const auto loaded = load(name);
    EXPECT_TRUE(loaded.draft.details.isRole);
    EXPECT_EQ(loaded.draft.grant(GrantScope::table(db.name(), "other")), std::nullopt);
    EXPECT_THAT(loaded.unsupportedLines, Contains(Has("GRANT DROP")));
    EXPECT_EQ(createText(loaded.draft), "");

    const AccountDraft role = edit(
        loaded.draft, [&](AccountDraft &draft) { draft.update(table, [](ScopeGrant &grant) { grant.all = true; }); });
    EXPECT_TRUE(role.grant(table).value().all);
    EXPECT_THAT(errorOf([&] { edit(role, [](AccountDraft &draft) { draft.details.locked = true; }); }),
                Has("Only the privileges"));
    db.client().query(UserAdminSQL::drop(role.details));
    EXPECT_EQ(load(user.details.name).draft, user);

    const AccountDetails internal = load({"mariadb.sys", "localhost"}).draft.details;
    EXPECT_TRUE(internal.name.isSystem() && internal.locked && !internal.isRole);
}

/// MariaDB has roles, without a host: who holds each, a user's default role, and the statements that grant, revoke and
/// make one the default, all read back as drafted.
TEST_F(Accounts, MariaDBsRolesAreListedGrantedAndMadeTheDefault)
{
    ASSERT_TRUE(caps.isMariaDB && caps.roles);
    AccountDraft reader = AccountDraft::newUser(caps, true), writer = reader;
    reader.details.name.user = uniqueName("reader");
    writer.details.name.user = uniqueName("writer");
    reader = apply(std::nullopt, reader);
    writer = apply(std::nullopt, writer);
    EXPECT_TRUE(reader.details.isRole && reader.details.name.isHostless);
    const AccountDraft user = apply(std::nullopt, newUser());

    // The user gets both, with Reader as its default, and Writer holds Reader.
    const AccountDraft granted = edit(user, [&](AccountDraft &draft) {
        draft.roles = {{reader.details.name}, {writer.details.name, true}};
        std::ranges::sort(draft.roles, std::less(), &RoleGrant::role);
        draft.defaultRoles = {reader.details.name};
    });
    EXPECT_EQ(granted.roles.size(), 2u);
    EXPECT_THAT(granted.defaultRoles, ElementsAre(reader.details.name));
    const AccountDraft holding =
        edit(load(writer.details.name).draft, [&](AccountDraft &draft) { draft.roles = {{reader.details.name}}; });
    EXPECT_EQ(holding.roles, std::vector<RoleGrant>{{reader.details.name}});

    // MariaDB also gives each role to the account that created it.
    const UserAdminSnapshot snapshot = UserAdmin::load(db.client(), caps);
    EXPECT_THAT(snapshot.members.at(reader.details.name), IsSupersetOf({user.details.name, writer.details.name}));
    EXPECT_THAT(snapshot.members.at(writer.details.name), Contains(user.details.name));
    EXPECT_THAT(snapshot.members.at(writer.details.name), Not(Contains(reader.details.name)));

    const AccountDraft revoked = edit(granted, [&](AccountDraft &draft) {
        std::erase_if(draft.roles, [&](const RoleGrant &grant) { return grant.role == reader.details.name; });
        draft.defaultRoles.clear();
    });
    EXPECT_EQ(revoked.roles, std::vector<RoleGrant>({{writer.details.name, true}}));
    EXPECT_THAT(revoked.defaultRoles, IsEmpty());
}

TEST_F(Accounts, AnAnonymousAccountLoadsAndCanBeEdited)
{
    // Locked, so that no login of the other tests can end up in them, and on hosts that no other test uses.
    const AccountName anonymous[] = {{"", "localhost"}, {"", uniqueName("host") + ".%"}};
    const auto dropAll = [&] {
        for (const AccountName &name : anonymous)
            db.run("DROP USER IF EXISTS " + name.sql());
    };
    const std::shared_ptr<void> dropping(nullptr, [&](void *) { dropAll(); });
    for (const AccountName &name : anonymous)
        db.run("CREATE USER " + name.sql() + " IDENTIFIED BY " + SQL::literal(password) + " ACCOUNT LOCK");

    for (const AccountName &name : anonymous) {
        SCOPED_TRACE(name.display().toStdString());
        const AccountDraft loaded = load(name).draft;
        EXPECT_EQ(loaded.details.name, name);
        EXPECT_FALSE(loaded.details.isRole);
        EXPECT_THAT(UserAdminSQL::plan(loaded, loaded, caps), IsEmpty());
        EXPECT_THAT(createText(loaded), Has("CREATE USER ``@"));

        const AccountDraft granted = edit(loaded, [&](AccountDraft &draft) {
            draft.update(table, [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
            draft.details.maxQueries = 100;
        });
        EXPECT_EQ(granted.grant(table).value().privileges, QSet<QString>{"SELECT"});
        EXPECT_EQ(granted.details.maxQueries, 100);
    }
}

TEST(UserAdmin, ReadsMySQLsAccountTable)
{
    const auto none = std::nullopt;
    const UserAdmin::Answers answers{
        .users = QueryResult::fromText(
            {"Host", "USER", "authentication_string", "account_locked", "password_expired", "password_lifetime",
             "ssl_type", "User_attributes"},
            {{"%", "unused_role", "", "Y", "Y"},
             {"localhost", "mysql.sys", "", "Y", "Y"},
             {"%", "Reader", "$A$", "N", "N", "0", none, "{broken"},
             {"%", "app", "$A$", "Y", "Y", "180", "any", R"({"metadata": {"comment": "Billing"}})"}}),
        .roleEdges = {{"Reader", "%", "zed", "%"}, {"Reader", "%", "app", "%"}},
        .currentUser = {{"me@example.org@%"}},
    };
    const UserAdminSnapshot snapshot = UserAdmin::snapshot(answers, {});

    EXPECT_THAT(snapshot.accounts,
                ElementsAre(AccountDetails{.name = {"app", "%"},
                                           .locked = true,
                                           .passwordExpired = true,
                                           .passwordLifetime = 180,
                                           .ssl = SSLRequirement::ssl,
                                           .comment = "Billing"},
                            AccountDetails{.name = {"mysql.sys", "localhost"},
                                           .locked = true,
                                           .passwordExpired = true,
                                           .hasPassword = false},
                            AccountDetails{.name = {"Reader", "%"}, .passwordLifetime = 0, .isRole = true},
                            AccountDetails{.name = {"unused_role", "%"},
                                           .locked = true,
                                           .passwordExpired = true,
                                           .isRole = true,
                                           .hasPassword = false}));
    EXPECT_THAT(snapshot.members.at({"Reader", "%"}), ElementsAre(AccountName{"app", "%"}, AccountName{"zed", "%"}));
    EXPECT_EQ(snapshot.currentUser, (AccountName{"me@example.org", "%"}));
    EXPECT_THAT(snapshot.plugins, ElementsAre("caching_sha2_password"));
    EXPECT_EQ(snapshot.privileges.size(), 30);
}

TEST_F(Accounts, AMaskedPasswordNeverBecomesThePassword)
{
    const AccountDraft user = apply(std::nullopt, newUser("masked"));
    for (const QString &sql : {"ALTER USER " + user.details.name.sql() + " IDENTIFIED BY '••••••'",
                               "SET PASSWORD FOR " + user.details.name.sql() + " = PASSWORD('••••••')",
                               "/* x */ alter user " + user.details.name.sql() + " identified by \"••••••\""}) {
        EXPECT_THAT(errorOf([&] { db.client().query(sql); }), Has("Type the real password")) << sql;
    }
    EXPECT_TRUE(logIn(user, password)) << "the password is unchanged";
    db.client().query("SELECT '••••••' AS shown, 'IDENTIFIED BY' AS words");
}

} // namespace tovra::test
