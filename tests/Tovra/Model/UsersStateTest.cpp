#include "Tovra/Model/UsersState.h"

#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Users/UserAdminSQL.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

/// Accounts made here are left for the sandbox to take with it.
class UsersStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        session.connectToServer();
        ASSERT_TRUE(eventually([&] { return session.state() == ConnectionSession::State::connected; }));
        reload();
    }

    /// Waits until no work of the state is under way.
    void idle()
    {
        ASSERT_TRUE(eventually([&] { return !users.loading() && !users.loadingAccount() && !users.applying(); }));
    }

    void reload()
    {
        users.load();
        idle();
    }

    AccountName makeUser(const QString &stem, const QString &extra = {})
    {
        const AccountName name{uniqueName(stem), "%"};
        db.run("CREATE USER " + name.sql() + " IDENTIFIED BY 'secret-1A' " + extra);
        return name;
    }

    void open(const AccountName &name)
    {
        reload();
        const auto accounts = users.snapshot()->accounts;
        const auto account = std::ranges::find(accounts, name, &AccountDetails::name);
        ASSERT_NE(account, accounts.end()) << name.display();
        users.open(*account);
        idle();
        ASSERT_TRUE(users.draft());
    }

    void apply()
    {
        users.setReview(users.plan().statements);
        users.apply(*users.review());
        idle();
    }

    QStringList grants(const AccountName &name) { return db.rows("SHOW GRANTS FOR " + name.sql()); }

    TestDatabase db;
    ConnectionSession session{db.profile()};
    UsersState &users = session.users();
};

TEST_F(UsersStateTest, FiltersByNameAndCommentIgnoringCaseAndHidesOnlyTheServersOwnAccounts)
{
    const AccountName mixed = makeUser("MiXed"), lookalike{"MYSQL." + uniqueName("x"), "%"};
    db.run("CREATE USER " + lookalike.sql());
    reload();
    ASSERT_TRUE(users.snapshot());
    const auto names = [&] {
        QStringList names;
        for (const AccountDetails &account : users.filtered(false))
            names << account.name.user;
        return names;
    };

    users.setSearch(mixed.user.toLower());
    EXPECT_THAT(names(), ElementsAre(mixed.user));
    users.setSearch("mysql.");
    // Lookalikes of earlier runs against the same server may show too, never the server's own accounts.
    const QStringList lookalikes = names();
    EXPECT_TRUE(lookalikes.contains(lookalike.user)) << "the system prefix is matched with its case";
    for (const QString &name : lookalikes)
        EXPECT_TRUE(name.startsWith("MYSQL.")) << name.toStdString();
    users.setSearch({});
    EXPECT_FALSE(names().contains("mariadb.sys"));
    users.setShowSystem(true);
    EXPECT_TRUE(names().contains("mariadb.sys"));
    users.setShowSystem(false);
    EXPECT_EQ(users.userCount(), names().size());
}

TEST_F(UsersStateTest, ASearchFindsTheShownNameAcrossItsAt)
{
    users.adoptSnapshot({.accounts = {{.name = {"ann", "10.1.%"}},
                                      {.name = {"bob", "%"}, .comment = "ann's deputy"},
                                      {.name = {"ann@10", "", true}, .isRole = true}}},
                        users.caps());
    const auto found = [&](const QString &search) {
        users.setSearch(search);
        QStringList names;
        for (const bool roles : {false, true}) {
            for (const AccountDetails &account : users.filtered(roles))
                names << account.name.display();
        }
        return names.join(", ");
    };
    for (const auto &[search, expected] : std::initializer_list<std::pair<QString, QString>>{
             {"ANN", "ann@10.1.%, bob@%, ann@10"},
             {"n@1", "ann@10.1.%, ann@10"},
             {"@10.1", "ann@10.1.%"},
             {"1.%", "ann@10.1.%"},
             {"%", "ann@10.1.%, bob@%"},
             {"b@%", "bob@%"},
             {"@", "ann@10.1.%, bob@%, ann@10"},
             {"10", "ann@10.1.%, ann@10"},
         })
        EXPECT_EQ(found(search), expected) << search;
}

TEST_F(UsersStateTest, AHalfFailedPlanIsFinishedByARetryWithTheEditsKept)
{
    const AccountName name = makeUser("half");
    open(name);
    users.editDraft([&](AccountDraft &draft) {
        draft.details.locked = true;
        draft.update(GrantScope::table(db.name(), "later"), [](ScopeGrant &grant) { grant.privileges = {"SELECT"}; });
    });
    ASSERT_EQ(users.plan().statements.size(), 2) << users.plan().statements.join("\n");
    apply();

    ASSERT_EQ(users.applied().size(), 2);
    EXPECT_FALSE(users.applied()[0].error);
    EXPECT_THAT(users.applied()[1].error.value_or(""), Has("later"));
    EXPECT_TRUE(users.review()) << "the sheet stays with the failure";
    EXPECT_TRUE(users.original()->details.locked) << "the original is what the server now holds";
    ASSERT_TRUE(users.draft());
    EXPECT_TRUE(users.draft()->grant(GrantScope::table(db.name(), "later")));
    EXPECT_THAT(users.plan().statements, ElementsAre(Has("GRANT SELECT")));

    db.run("CREATE TABLE later (id INT)");
    apply();
    EXPECT_THAT(users.applied(), ElementsAre(testing::Field(&AppliedStatement::error, std::nullopt)));
    EXPECT_FALSE(users.review()) << "success closes the review";
    EXPECT_THAT(grants(name).join("\n"), Has("GRANT SELECT ON `" + db.name() + "`.`later`"));
    EXPECT_FALSE(users.hasEdits());
    EXPECT_EQ(users.selected(), name);
}

TEST_F(UsersStateTest, AnAccountChangedElsewhereIsRefusedAndTheEditsGoOnOverWhatItNowHolds)
{
    const AccountName name = makeUser("raced");
    open(name);
    users.editDraft([](AccountDraft &draft) { draft.details.maxQueries = 77; });
    users.setReview(users.plan().statements);
    db.run("ALTER USER " + name.sql() + " ACCOUNT LOCK");

    users.apply(*users.review());
    idle();
    ASSERT_EQ(users.applied().size(), 1);
    EXPECT_THAT(users.applied()[0].error.value_or(""), Has("changed on the server since it was opened"));
    EXPECT_EQ(db.value("SELECT max_questions FROM mysql.user WHERE User = " + SQL::literal(name.user)), "0");
    EXPECT_TRUE(users.original()->details.locked);
    EXPECT_TRUE(users.draft()->details.locked) << "their change is not undone";
    EXPECT_EQ(users.draft()->details.maxQueries, 77);
    EXPECT_THAT(users.plan().statements, ElementsAre("ALTER USER " + name.sql() + " WITH MAX_QUERIES_PER_HOUR 77"));
}

TEST_F(UsersStateTest, NeverCommitsATransactionThatIsOpenOnTheSessionsConnection)
{
    const AccountName name = makeUser("midway");
    db.run("CREATE TABLE pending (id INT)");
    const auto onConnection = [&](const QString &sql) {
        bool done = false;
        session
            .run(
                &session, Job{}, [sql](MySQLClient &client) { client.query(sql); }, [&](Outcome<>) { done = true; })
            .detach();
        ASSERT_TRUE(eventually([&] { return done; }));
    };
    onConnection("BEGIN");
    onConnection("INSERT INTO " + SQL::qualified(db.name(), "pending") + " VALUES (1)");
    open(name);
    users.editDraft([](AccountDraft &draft) { draft.details.locked = true; });
    apply();

    ASSERT_EQ(users.applied().size(), 1);
    EXPECT_THAT(users.applied()[0].error.value_or(""), Has("transaction is open"));
    EXPECT_TRUE(users.draft()->details.locked) << "the edit is kept";

    // A KILL commits nothing, so it still runs.
    ConnectionProfile profile = db.profile();
    profile.id = QUuid::createUuid();
    profile.user = name.user;
    profile.defaultSchema.clear();
    const auto theirs = MySQLClient::connect(profile, "secret-1A");
    users.setReview(QStringList{"KILL " + theirs->scalar("SELECT CONNECTION_ID()").value_or("")});
    users.apply(*users.review());
    idle();
    ASSERT_EQ(users.applied().size(), 1);
    EXPECT_FALSE(users.applied()[0].error);
    onConnection("ROLLBACK");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM pending"), "0");
    EXPECT_THAT(db.value("SHOW CREATE USER " + name.sql()), testing::Not(Has("ACCOUNT LOCK")));
}

TEST_F(UsersStateTest, ANewAccountWhoseGrantFailsBecomesTheOpenAccountWithTheGrantStillToDo)
{
    users.startNew(false);
    ASSERT_EQ(users.draft()->password.size(), 20);
    const QString user = uniqueName("fresh");
    users.editDraft([&](AccountDraft &draft) {
        draft.details.name.user = user;
        draft.update(GrantScope::table(db.name(), "missing"), [](ScopeGrant &grant) { grant.privileges = {"INSERT"}; });
    });
    apply();

    ASSERT_EQ(users.applied().size(), 2);
    EXPECT_TRUE(users.applied()[1].error);
    EXPECT_THAT(users.applied()[0].sql, Has("'••••••'")) << "results keep no password";
    ASSERT_TRUE(users.draft());
    EXPECT_FALSE(users.draft()->isNew);
    EXPECT_TRUE(users.draft()->password.isEmpty());
    EXPECT_EQ(users.selected(), (AccountName{user, "%"}));
    EXPECT_THAT(users.plan().statements, ElementsAre(Has("GRANT INSERT")));
}

TEST_F(UsersStateTest, AReloadTellsTheListOnceWhenItEnds)
{
    // Thousands of accounts take a while to list, so each time counts.
    std::vector<bool> loading;
    QObject::connect(&users, &UsersState::listChanged, [&] { loading.push_back(users.loading()); });
    reload();
    EXPECT_THAT(loading, ElementsAre(true, false));
}

TEST_F(UsersStateTest, ReloadsFollowTheServerWithoutDroppingEditsOrANewDraft)
{
    const AccountName name = makeUser("followed");
    open(name);
    db.run("ALTER USER " + name.sql() + " WITH MAX_QUERIES_PER_HOUR 3");
    reload();
    EXPECT_EQ(users.draft()->details.maxQueries, 3) << "an unedited account is read again";
    EXPECT_FALSE(users.hasEdits());

    users.editDraft([](AccountDraft &draft) { draft.details.maxUpdates = 5; });
    db.run("DROP USER " + name.sql());
    reload();
    EXPECT_EQ(users.draft()->details.maxUpdates, 5);

    users.revert();
    reload();
    EXPECT_FALSE(users.selected());
    EXPECT_FALSE(users.draft());

    users.startNew(true);
    reload();
    EXPECT_TRUE(users.draft() && users.draft()->isNew);
    users.revert();
    EXPECT_FALSE(users.draft());

    users.setReview(QStringList{});
    users.apply({});
    users.load();
    idle();
    EXPECT_FALSE(users.review()) << "a reload of the user's own doesn't swallow the apply's end";
}

TEST_F(UsersStateTest, DuplicateKeepsGrantsUnderANewNameAndAnEmptyApplyStillReloads)
{
    const AccountName name = makeUser("twin");
    db.run("GRANT SELECT ON `" + db.name() + "`.* TO " + name.sql());
    open(name);
    users.setSection(UserSection::privileges);
    users.duplicate();
    ASSERT_TRUE(users.draft());
    EXPECT_EQ(users.draft()->details.name, (AccountName{name.user + "_copy", "%"}));
    EXPECT_EQ(users.draft()->grants, users.original() ? users.original()->grants : users.draft()->grants);
    EXPECT_EQ(users.draft()->password.size(), 20);
    EXPECT_EQ(users.section(), UserSection::account);
    EXPECT_FALSE(users.selected());

    apply();
    EXPECT_FALSE(users.review());
    EXPECT_THAT(grants({name.user + "_copy", "%"}).join("\n"), Has("GRANT SELECT ON `" + db.name() + "`.*"));

    users.setReview(QStringList{});
    users.apply({});
    idle();
    EXPECT_FALSE(users.review());
    EXPECT_EQ(users.selected(), (AccountName{name.user + "_copy", "%"}));
}

TEST_F(UsersStateTest, AReadOnlyProfileChangesNothing)
{
    const AccountName name = makeUser("guarded");
    ConnectionProfile profile = db.profile();
    profile.readOnly = true;
    ConnectionSession readOnly(profile);
    readOnly.connectToServer();
    UsersState &state = readOnly.users();
    state.load();
    ASSERT_TRUE(eventually([&] { return state.snapshot() && !state.loading(); }));
    const auto accounts = state.snapshot()->accounts;
    state.open(*std::ranges::find(accounts, name, &AccountDetails::name));
    ASSERT_TRUE(eventually([&] { return state.draft() && !state.loadingAccount(); }));
    state.apply({"DROP USER " + name.sql()});
    ASSERT_TRUE(eventually([&] { return !state.applying(); }));
    ASSERT_EQ(state.applied().size(), 1);
    EXPECT_TRUE(state.applied()[0].error);
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM mysql.user WHERE User = " + SQL::literal(name.user)), "1");
}

TEST_F(UsersStateTest, TheObjectsThatRunAsTheAccountAreNamedForADropOrRename)
{
    const AccountName name = makeUser("definer");
    db.run("CREATE DEFINER = " + name.sql() + " VIEW v AS SELECT 1 AS one; CREATE DEFINER = " + name.sql()
           + " PROCEDURE p() SELECT 1");
    open(name);
    EXPECT_THAT(users.definedObjects(), ElementsAre("Procedure " + db.name() + ".p", "View " + db.name() + ".v"));
}

TEST_F(UsersStateTest, AnotherServerOrAccountForgetsWhatWasReadAndStaged)
{
    const AccountName name = makeUser("forgotten");
    open(name);
    users.setReview(QStringList{"DROP USER " + name.sql()});
    ConnectionProfile profile = session.profile();
    profile.user += "_other";
    session.reconnectWith(profile);
    EXPECT_FALSE(users.snapshot());
    EXPECT_FALSE(users.draft());
    EXPECT_FALSE(users.review());
}

TEST_F(UsersStateTest, DisconnectReadsTheSessionsAgainFirst)
{
    const AccountName name = makeUser("busy");
    open(name);
    EXPECT_THAT(users.sessions(), IsEmpty());
    const auto login = MySQLClient::connect({.port = db.profile().port, .user = name.user}, "secret-1A");
    users.askToDisconnect();
    ASSERT_TRUE(eventually([&] { return users.confirmKill(); }));
    ASSERT_EQ(users.sessions().size(), 1);
    EXPECT_EQ(QString::number(users.sessions()[0]), login->scalar("SELECT CONNECTION_ID()"));
}

} // namespace
} // namespace tovra::test
