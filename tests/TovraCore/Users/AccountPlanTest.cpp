#include "TovraCore/Users/PrivilegeCatalog.h"
#include "TovraCore/Users/UserAdminSQL.h"
#include "tests/support/Test.h"

namespace tovra::test {

using testing::ElementsAre;
using testing::Pair;

namespace {

const AccountName reader{"reader", "%"}, writer{"Writer", "%"};

struct Edit
{
    std::function<void(AccountDraft &)> change;
    QString expected; ///< the statements, joined by "; ", or the refusal
};

void expectPlans(const AccountDraft &original, const QString &version, const std::vector<Edit> &edits)
{
    for (const Edit &edit : edits) {
        AccountDraft draft = original;
        edit.change(draft);
        QStringList statements;
        const QString refusal = errorOf(
            [&] { statements = UserAdminSQL::plan(original, draft, UserAdminCapabilities::forVersion(version)); });
        EXPECT_EQ(statements.join("; ").replace("'app'@'%'", "APP") + refusal, edit.expected);
    }
}

} // namespace

TEST(AccountGrants, ReadsMySQLsLinesAndKeepsWhatItCannotExpress)
{
    const QStringList unsupported{"REVOKE INSERT ON `mysql`.* FROM `app`@`%` ",
                                  "GRANT PROXY ON ``@`` TO `app`@`%`",
                                  "GRANT SELECT ON *.t TO app",
                                  "GRANT EXECUTE ON PACKAGE BODY `d`.`p` TO app",
                                  "GRANT SELECT",
                                  ""};
    const QStringList lines{
        "GRANT EXECUTE ON function `shop`.`tax.rate` TO `app WITH GRANT OPTION`@`%`",
        "GRANT SELECT (`z`, `a) TO (b`), INSERT (`c`) ON `shop`.`a``b ON c` TO `app`@`%`",
        "GRANT SELECT (`m`, `z`) ON TABLE `shop`.`a``b ON c` TO `app`@`%`",
        R"(GRANT ALL PRIVILEGES ON "Zoo\_%".* TO "app"@"%" WITH GRANT OPTION)",
        "grant lock   tables on 'o''x'.* to app;\n",
        "GRANT SELECT, CREATE ROLE ON *.* TO `app`@`%`",
        "GRANT BACKUP_ADMIN,XA_RECOVER_ADMIN ON *.* TO `app`@`%`",
        "GRANT `Writer`@`%` TO `app`@`%` WITH ADMIN OPTION",
        "GRANT `Writer`@`%`,reader TO `app`@`%`",
    };

    const AccountGrants grants = AccountGrants::parse(lines + unsupported);
    EXPECT_THAT(
        grants.scopes,
        ElementsAre(ScopeGrant{GrantScope::global(), {"SELECT", "CREATE ROLE", "BACKUP_ADMIN", "XA_RECOVER_ADMIN"}},
                    ScopeGrant{GrantScope::pattern("o'x"), {"LOCK TABLES"}},
                    ScopeGrant{GrantScope::pattern(R"(Zoo\_%)"), {}, true, true},
                    ScopeGrant{.scope = GrantScope::table("shop", "a`b ON c"),
                               .columnPrivileges = {{"SELECT", {"a) TO (b", "m", "z"}}, {"INSERT", {"c"}}}},
                    ScopeGrant{GrantScope::routine("FUNCTION", "shop", "tax.rate"), {"EXECUTE"}}));
    EXPECT_THAT(grants.roles, ElementsAre(RoleGrant{reader, false}, RoleGrant{writer, true}));
    EXPECT_EQ(grants.unsupported, unsupported);
}

TEST(GrantScope, TellsAPickedDatabaseFromAPattern)
{
    const GrantScope picked = GrantScope::database(R"(100%_a\b)");
    EXPECT_EQ(picked.sql(), R"(`100\%\_a\\b`.*)");
    EXPECT_EQ(picked.label(), R"(100%_a\b)");
    EXPECT_EQ(GrantScope::pattern(R"(app\_%)").label(), R"(Databases matching app\_%)");
    EXPECT_EQ(GrantScope::routine("FUNCTION", "shop", "tax").label(), "Function shop.tax");
}

TEST(AccountPlan, CreatesAnAccountWithWhatTheServerAccepts)
{
    AccountDraft blank = AccountDraft::newUser({});
    blank.details.name.user = "app";
    const auto everything = [](AccountDraft &draft) {
        draft.password = "p'w";
        draft.details.ssl = SSLRequirement::x509;
        draft.details.maxQueries = 100;
        draft.details.maxUpdates = -1;
        draft.details.locked = true;
        draft.details.comment = "Ann's";
        draft.expiry = PasswordExpiry::days(90);
        draft.roles = {{reader}};
        draft.defaultRoles = {reader, writer};
    };
    const QString create = "CREATE USER APP IDENTIFIED WITH caching_sha2_password BY ";
    const QString attributes = "'p''w' REQUIRE X509 WITH MAX_QUERIES_PER_HOUR 100";

    expectPlans(blank, "5.6.51", {{everything, create + attributes}});
    expectPlans(blank, "8.0.36",
                {
                    {everything, create + attributes
                                     + " PASSWORD EXPIRE INTERVAL 90 DAY ACCOUNT LOCK COMMENT 'Ann''s'; "
                                       "GRANT 'reader'@'%' TO APP; SET DEFAULT ROLE 'reader'@'%' TO APP"},
                    {[](auto &draft) {
                         draft.password = "typed", draft.noPassword = draft.expireNow = true,
                         draft.expiry = PasswordExpiry::never();
                     },
                     create + "'' PASSWORD EXPIRE; ALTER USER APP PASSWORD EXPIRE NEVER"},
                    {[](auto &draft) { draft.details.isRole = draft.details.locked = true; }, "CREATE ROLE APP"},
                    {[](auto &) {}, "Set a password, or choose “No password”."},
                    {[](auto &draft) { draft.details.name.user = "  "; }, "Enter a user name."},
                    {[](auto &draft) { draft.details.name.user = QString(33, u'x'); },
                     "User names can be at most 32 characters."},
                    {[](auto &draft) { draft.details.name.host.clear(); }, "Enter a host (% means any host)."},
                    {[](auto &draft) { draft.expiry = PasswordExpiry::days(65536); },
                     "Password lifetime must be 1–65535 days."},
                });
}

TEST(AccountPlan, AltersOnlyWhatChanged)
{
    const AccountDraft app = AccountDraft::of(
        {.name = {"app", "%"},
         .plugin = "ed25519",
         .passwordLifetime = 90,
         .maxUpdates = 5,
         .ssl = SSLRequirement::ssl,
         .comment = "old"},
        AccountGrants::parse({"GRANT DELETE, PROCESS ON *.* TO app", "GRANT reader TO app WITH ADMIN OPTION"}),
        {reader});

    expectPlans(
        app, "8.4.0",
        {
            {[](auto &draft) { draft.details.ssl = SSLRequirement::specified; }, ""},
            {[](auto &draft) { draft.details.name.user = " "; }, "Enter a user name."},
            {[](auto &draft) {
                 draft.details.name.host = "h", draft.details.locked = true, draft.details.comment.clear();
             },
             "RENAME USER APP TO 'app'@'h'; ALTER USER 'app'@'h' ACCOUNT LOCK COMMENT ''"},
            {[](auto &draft) {
                 draft.details.ssl = SSLRequirement::none, draft.details.maxUpdates = -3, draft.expiry = {};
             },
             "ALTER USER APP REQUIRE NONE WITH MAX_UPDATES_PER_HOUR 0 PASSWORD EXPIRE DEFAULT"},
            {[](auto &draft) { draft.noPassword = true; }, "ALTER USER APP IDENTIFIED BY ''"},
            {[](auto &draft) { draft.details.plugin = "sha256_password"; },
             "Changing the authentication plugin needs a new password."},
            {[](auto &draft) { draft.details.plugin = "x; DROP", draft.password = "p"; },
             "ALTER USER APP IDENTIFIED WITH `x; DROP` BY 'p'"},
            {[](auto &draft) {
                 draft.grants[0].privileges = {"XA_RECOVER_ADMIN", "BACKUP_ADMIN", "INSERT", "SELECT", "PROCESS"};
             },
             "GRANT SELECT, INSERT, BACKUP_ADMIN, XA_RECOVER_ADMIN ON *.* TO APP; REVOKE DELETE ON *.* FROM APP"},
            {[](auto &draft) {
                 draft.roles = {{writer, true}};
             },
             "REVOKE 'reader'@'%' FROM APP; GRANT 'Writer'@'%' TO APP WITH ADMIN OPTION; SET DEFAULT ROLE NONE TO APP"},
            {[](auto &draft) { draft.roles[0].adminOption = false; },
             "REVOKE 'reader'@'%' FROM APP; GRANT 'reader'@'%' TO APP; SET DEFAULT ROLE 'reader'@'%' TO APP"},
        });
    expectPlans(
        app, "10.11.6-MariaDB",
        {
            {[](auto &draft) { draft.roles.clear(), draft.details.comment = "new"; },
             "REVOKE 'reader'@'%' FROM APP; SET DEFAULT ROLE NONE FOR APP"},
            {[](auto &draft) { draft.password = "p"; }, "ALTER USER APP IDENTIFIED VIA ed25519 USING PASSWORD('p')"},
            {[](auto &draft) { draft.password = "p", draft.details.plugin = "mysql_native_password"; },
             "ALTER USER APP IDENTIFIED BY 'p'"},
        });
}

// MariaDB activates one default role at login and refuses a statement that names two; MySQL activates several.
TEST(AccountPlan, MariaDBTakesOneDefaultRoleAndMySQLSeveral)
{
    const AccountDraft app = AccountDraft::of(
        {.name = {"app", "%"}}, AccountGrants::parse({"GRANT reader TO app", "GRANT Writer TO app"}), {reader});
    const auto tick = [](const char *version, const AccountName &role, bool on) {
        return [=](AccountDraft &draft) { draft.setDefaultRole(role, on, UserAdminCapabilities::forVersion(version)); };
    };
    const auto both = [](AccountDraft &draft) { draft.defaultRoles = {reader, writer}; };
    const QString refusal = "MariaDB activates one default role at login: choose one.";
    expectPlans(app, "8.4.0",
                {
                    {tick("8.4.0", writer, true), "SET DEFAULT ROLE 'reader'@'%', 'Writer'@'%' TO APP"},
                    {tick("8.4.0", reader, false), "SET DEFAULT ROLE NONE TO APP"},
                    {both, "SET DEFAULT ROLE 'reader'@'%', 'Writer'@'%' TO APP"},
                });
    expectPlans(app, "10.11.6-MariaDB",
                {
                    {tick("10.11.6-MariaDB", writer, true), "SET DEFAULT ROLE 'Writer'@'%' FOR APP"},
                    {tick("10.11.6-MariaDB", reader, true), ""},
                    {tick("10.11.6-MariaDB", reader, false), "SET DEFAULT ROLE NONE FOR APP"},
                    // As a reload can leave a draft whose edit chose one while the server got another meanwhile.
                    {both, refusal},
                    {[&](AccountDraft &draft) { both(draft), draft.roles.pop_back(); }, "REVOKE 'Writer'@'%' FROM APP"},
                });
}

TEST(AccountPlan, AnAccountIsEditedUnderTheNameItHasAlthoughNoNewOneCouldTakeIt)
{
    const AccountDraft anonymous =
        AccountDraft::of({.name = {"", "localhost"}}, AccountGrants::parse({"GRANT USAGE ON *.* TO ``@`localhost`"}));
    const auto grantAll = [](AccountDraft &draft) {
        draft.update(GrantScope::database("shop"), [](auto &grant) { grant.all = true; });
    };
    expectPlans(anonymous, "10.11.6-MariaDB",
                {
                    {[](auto &) {}, ""},
                    {grantAll, "GRANT ALL PRIVILEGES ON `shop`.* TO ''@'localhost'"},
                    {[](auto &draft) { draft.details.name.user = "guest"; },
                     "RENAME USER ''@'localhost' TO 'guest'@'localhost'"},
                    {[](auto &draft) { draft.details.name.host = "%"; }, "Enter a user name."},
                    {[](auto &draft) { draft.isNew = true, draft.noPassword = true; }, "Enter a user name."},
                });

    // MariaDB takes user names longer than MySQL's limit.
    const QString longName(40, u'u');
    const AccountDraft existing = AccountDraft::of({.name = {longName, "%"}}, {});
    expectPlans(existing, "10.11.6-MariaDB",
                {
                    {grantAll, "GRANT ALL PRIVILEGES ON `shop`.* TO '" + longName + "'@'%'"},
                    {[](auto &draft) { draft.details.name.host = "h"; }, "User names can be at most 32 characters."},
                });
}

// Scopes that sort alike but are not one: names that differ in letter case or by a character that quoting changes,
// and a procedure beside a function of its name. Each is found, and granted and revoked on its own, whether the
// draft's grants came in order or were put in by hand out of it.
TEST(AccountPlan, ScopesThatSortAlikeStayApart)
{
    const std::vector<GrantScope> scopes{
        GrantScope::database("shop"),
        GrantScope::database("Shop"),
        GrantScope::pattern("a_x"),
        GrantScope::pattern("a"),
        GrantScope::table("a", "b"),
        GrantScope::table("a`", "b"),
        GrantScope::routine("PROCEDURE", "a", "f"),
        GrantScope::routine("FUNCTION", "a", "f"),
    };
    AccountDraft sorted;
    for (const GrantScope &scope : scopes)
        sorted.update(scope, [](ScopeGrant &grant) { grant.privileges = {"EXECUTE"}; });
    AccountDraft byHand;
    for (const GrantScope &scope : scopes)
        byHand.grants.push_back({.scope = scope, .privileges = {"EXECUTE"}});

    for (const GrantScope &scope : scopes) {
        const auto held = sorted.grant(scope);
        EXPECT_TRUE(held && held->scope == scope) << scope.sql();
    }
    for (const AccountDraft *draft : {&sorted, &byHand}) {
        const QStringList granted = UserAdminSQL::grantStatements({}, draft->grants, "APP");
        EXPECT_EQ(granted.size(), qsizetype(scopes.size())) << granted.join("; ");
        for (const GrantScope &scope : scopes) {
            EXPECT_EQ(granted.count("GRANT EXECUTE ON " + scope.sql() + " TO APP"), 1) << scope.sql();
            AccountDraft without = *draft;
            std::erase_if(without.grants, [&](const ScopeGrant &grant) { return grant.scope == scope; });
            EXPECT_EQ(UserAdminSQL::grantStatements(draft->grants, without.grants, "APP"),
                      QStringList{"REVOKE EXECUTE ON " + scope.sql() + " FROM APP"});
        }
    }
    EXPECT_FALSE(sorted.grant(GrantScope::database("SHOP")));
}

// Roles whose names sort alike but are not one: letter case, also after a shared start, a role beside a user of its
// name, two hosts. Each is
// granted, revoked and carried over a reload on its own, in whatever order the draft holds them; of two grants of one
// role, the first counts.
TEST(AccountPlan, RolesThatSortAlikeStayApart)
{
    const std::vector<AccountName> roles{
        {"reader", "%"}, {"Reader", "%"},     {"reader", "", true}, {"reader", "h"},       {"READER", "", true},
        {"a", "%"},      {"app_reader", "%"}, {"app_Reader", "%"},  {"app_reader_2", "%"},
    };
    const UserAdminCapabilities caps = UserAdminCapabilities::forVersion("10.11.6-MariaDB");
    AccountDraft held;
    for (const AccountName &role : roles | std::views::reverse)
        held.roles.push_back({role});
    held.roles.push_back({roles[0], true});

    const QStringList granted = UserAdminSQL::roleStatements({}, held, "APP", caps);
    EXPECT_EQ(granted.size(), qsizetype(roles.size())) << granted.join("; ");
    for (const AccountName &role : roles) {
        EXPECT_EQ(granted.count("GRANT " + role.sql() + " TO APP"), 1) << role.display();
        AccountDraft without = held;
        std::erase_if(without.roles, [&](const RoleGrant &grant) { return grant.role == role; });
        EXPECT_EQ(UserAdminSQL::roleStatements(held, without, "APP", caps),
                  QStringList{"REVOKE " + role.sql() + " FROM APP"});
        // The edit holds over a server that also gave the account another role meanwhile.
        AccountDraft server = held;
        server.roles.push_back({{"new", "%"}});
        const AccountDraft rebased = without.rebased(held, server);
        EXPECT_EQ(rebased.roles.size(), without.roles.size() + 1) << role.display();
        EXPECT_EQ(std::ranges::count(rebased.roles, role, &RoleGrant::role), 0) << role.display();
    }
}

TEST(UserAdminCapabilities, FollowTheServersVersion)
{
    // Roles, comment, lock, expiry, and the newer plugin.
    const std::pair<const char *, const char *> cases[] = {
        {"9.1.0", "RCLEP"},
        {"v8.0.21", "RCLEP"},
        {"8.0.20", "R-LEP"},
        {"8.0.3-rc", "R-LE-"},
        {"8", "R-LE-"},
        {"", "R-LE-"},
        {"5.7.6-log", "--LE-"},
        {"5.7.5", "---E-"},
        {"5.7.3", "-----"},
        {"11.2.2-mariadb", "R-LE-"},
        {"10.4.2-MariaDB", "R-L--"},
        {"5.5.5-10.3.39-MariaDB", "R----"},
        {"10.0.4-MariaDB", "-----"},
        {"MariaDB", "-----"},
    };
    for (const auto &[version, expected] : cases) {
        const auto caps = UserAdminCapabilities::forVersion(version);
        const std::string flags{caps.roles ? 'R' : '-', caps.comment ? 'C' : '-', caps.accountLock ? 'L' : '-',
                                caps.passwordExpiry ? 'E' : '-',
                                caps.defaultPlugin == "caching_sha2_password" ? 'P' : '-'};
        EXPECT_EQ(flags, expected) << version;
    }
}

TEST(PrivilegeCatalog, OffersEachLevelWhatAppliesToIt)
{
    using enum PrivilegeGroup;
    QStringList names;
    for (const PrivilegeInfo &privilege : PrivilegeCatalog::parse({{"XA_RECOVER_ADMIN"},
                                                                   {"Read_only admin"},
                                                                   {"Grant  option"},
                                                                   {"Alter routine"},
                                                                   {"Super"},
                                                                   {std::nullopt},
                                                                   {"AUDIT_ADMIN"},
                                                                   {"Execute"},
                                                                   {"Select"}}))
        names << privilege.name;

    EXPECT_THAT(PrivilegeCatalog::ordered(names, PrivilegeLevel::global),
                ElementsAre(Pair(data, ElementsAre("SELECT", "EXECUTE")), Pair(structure, ElementsAre("ALTER ROUTINE")),
                            Pair(administration, ElementsAre("SUPER", "READ_ONLY ADMIN")),
                            Pair(dynamic, ElementsAre("AUDIT_ADMIN", "XA_RECOVER_ADMIN"))));
    EXPECT_THAT(PrivilegeCatalog::ordered(names, PrivilegeLevel::table),
                ElementsAre(Pair(data, ElementsAre("SELECT"))));
    EXPECT_EQ(GrantPreset::developer.privilegesFor(PrivilegeLevel::routine, {}),
              (QSet<QString>{"EXECUTE", "ALTER ROUTINE"}));
    EXPECT_EQ(GrantPreset::backup.privilegesFor(PrivilegeLevel::database, {}),
              (QSet<QString>{"SELECT", "SHOW VIEW", "LOCK TABLES", "EVENT", "TRIGGER"}));
    EXPECT_EQ(GrantPreset::backup.privilegesFor(PrivilegeLevel::global, {"RELOAD", "SUPER"}), QSet<QString>{"RELOAD"});
}

TEST(Passwords, AreGeneratedStrongAndRatedByLengthAndVariety)
{
    EXPECT_EQ(UserAdminSQL::generatePassword(4).size(), 8);
    QSet<QString> generated;
    for (int round = 0; round < 200; ++round) {
        const QString password = UserAdminSQL::generatePassword(16);
        ASSERT_EQ(UserAdminSQL::strength(password), 4) << password;
        generated << password;
    }
    EXPECT_EQ(generated.size(), 200);

    for (const auto &[password, score] : {std::pair{"", 0},
                                          {"aB3!xyz", 1},
                                          {"aB3!xyzwxyz", 2},
                                          {"abcdefghijkl", 1},
                                          {"aB3!xyzwxyzw", 3},
                                          {"abcdefghijklmnop", 2}})
        EXPECT_EQ(UserAdminSQL::strength(password), score) << password;
}

TEST(AccountDraft, ARebasedDraftKeepsItsEditsAndTakesTheRestFromTheServer)
{
    AccountDraft base{.details = {.name = reader, .maxQueries = 1, .comment = "old"}};
    base.update(GrantScope::database("kept"), [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    base.update(GrantScope::database("dropped"), [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    base.roles = {{writer}};

    AccountDraft edited = base;
    edited.details.maxQueries = 9;
    edited.password = "new";
    edited.update(GrantScope::database("kept"), [](ScopeGrant &grant) { grant.privileges << "INSERT"; });
    std::erase_if(edited.grants, [](const ScopeGrant &grant) { return grant.scope.schema == "dropped"; });
    edited.roles.clear();

    AccountDraft server = base;
    server.details.comment = "theirs";
    server.details.locked = true;
    server.update(GrantScope::database("added"), [](ScopeGrant &grant) { grant.privileges = {"DELETE"}; });
    server.update(GrantScope::database("kept"), [](ScopeGrant &grant) { grant.privileges << "UPDATE"; });

    const AccountDraft rebased = edited.rebased(base, server);
    EXPECT_EQ(rebased.details.maxQueries, 9);
    EXPECT_EQ(rebased.password, "new");
    EXPECT_EQ(rebased.details.comment, "theirs");
    EXPECT_TRUE(rebased.details.locked);
    EXPECT_THAT(rebased.roles, testing::IsEmpty());
    ASSERT_EQ(rebased.grants.size(), 2);
    EXPECT_EQ(rebased.grants[0].scope, GrantScope::database("added"));
    EXPECT_EQ(rebased.grants[1].privileges, (QSet<QString>{"SELECT", "INSERT"})) << "an edited scope is the draft's";
    EXPECT_EQ(base.rebased(base, server), server) << "without edits it is the server's";
}

} // namespace tovra::test
