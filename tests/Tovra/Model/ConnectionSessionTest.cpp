#include "Tovra/Model/ConnectionSession.h"

#include "Tovra/Model/AppEvents.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using namespace tovra::test;

namespace {

class SessionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        session.connectToServer();
        settle();
        ASSERT_EQ(session.state(), ConnectionSession::State::connected) << session.failure();
    }

    /// Queues a statement, whose first value or error ends up in `answer`.
    Task start(Job job, const QString &sql, std::optional<QString> &answer)
    {
        return session.run(
            &session, job, [sql](MySQLClient &client) { return client.scalar(sql); },
            [&answer](auto value) { answer = value ? value->value_or("NULL") : value.error(); });
    }

    QString ask(Job job, const QString &sql)
    {
        std::optional<QString> answer;
        const Task task = start(job, sql, answer);
        EXPECT_TRUE(eventually([&] { return answer.has_value(); }));
        return answer.value_or(QString());
    }

    QString asEditor(const QString &sql) { return ask({db.name(), QueryOrigin::editor}, sql); }

    /// Waits for what is queued, and for what its answers queue.
    void settle()
    {
        ask({}, "SELECT 1");
        ask({}, "SELECT 1");
    }

    bool isRunning(const QString &sql)
    {
        return db.value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO = '" + sql + "'") == "1";
    }

    void killConnection()
    {
        const QString id = ask({}, "SELECT CONNECTION_ID()");
        db.run("KILL " + id);
        ASSERT_TRUE(eventually(
            [&] { return db.rows("SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + id).isEmpty(); }));
    }

    TestDatabase db{"CREATE TABLE t (id INT PRIMARY KEY); CREATE PROCEDURE p() SELECT 1"};
    TestDatabase twin{"CREATE TABLE other (id INT)", db.name().toUpper()};
    const QString slow = "SELECT SLEEP(200) AS " + uniqueName("slow");
    ConnectionSession session{db.profile()};
};

} // namespace

TEST_F(SessionTest, ConnectingLoadsTheDatabaseAndOpensAQueryTab)
{
    EXPECT_THAT(session.serverVersion(), Has("MariaDB"));
    EXPECT_TRUE(session.catalog().table("t"));
    EXPECT_EQ(session.objects().at(0).name, "p");
    ASSERT_TRUE(session.selectedQueryDoc());
    EXPECT_EQ(session.selectedQueryDoc()->schema(), db.name());
}

TEST_F(SessionTest, AJobRunsInItsOwnDatabaseOrNotAtAll)
{
    session.use(twin.name());
    EXPECT_EQ(asEditor("SELECT DATABASE()"), db.name()) << "the two names differ only in case";
    settle();
    EXPECT_TRUE(session.catalog().table("other"));
    EXPECT_FALSE(session.catalog().table("t"));

    ask({db.name()}, "SELECT 1");
    EXPECT_THAT(ask({"no such database"}, "INSERT INTO t VALUES (1)"), Has("Unknown database"));
    EXPECT_THAT(ask({QString()}, "INSERT INTO t VALUES (2)"), Has("information_schema"));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM t"), "0");
}

TEST_F(SessionTest, ARefusedSwitchIsUndoneAndADroppedDatabaseForgotten)
{
    QString toast;
    QObject::connect(&AppEvents::shared(), &AppEvents::toast, &session, [&](const QString &text) { toast = text; });
    session.use("no such database", ConnectionSession::QueryTab::stays);
    settle();
    EXPECT_EQ(session.schema(), db.name());
    EXPECT_THAT(toast, Has("Couldn't open no such database: "));

    session.use(twin.name());
    std::optional<QString> error;
    session.execute(&session, {"DROP DATABASE " + twin.name(), "BAD", "DROP TABLE " + db.name() + ".t"}, true,
                    [&](const auto &failure) { error = failure; });
    ASSERT_TRUE(eventually([&] { return error.has_value(); }));
    EXPECT_EQ(db.rows("SHOW TABLES"), QStringList{"t"});
    EXPECT_EQ(session.schema(), "");
    EXPECT_EQ(session.selectedQueryDoc()->schema(), "");
}

TEST_F(SessionTest, StopEndsOnlyItsOwnJob)
{
    std::optional<QString> running, queued, last;
    Task first = start({}, slow, running);
    Task second = start({db.name()}, "INSERT INTO t VALUES (1)", queued);
    const Task third = start({}, "SELECT SLEEP(0.3)", last);
    ASSERT_TRUE(eventually([&] { return isRunning(slow); }));

    second.stop();
    ASSERT_TRUE(eventually([&] { return queued.has_value(); }));
    EXPECT_TRUE(isRunning(slow));

    first.stop();
    ASSERT_TRUE(eventually([&] { return last.has_value(); }));
    EXPECT_EQ(running, "Query stopped.");
    EXPECT_EQ(last, "0");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM t"), "0");
}

TEST_F(SessionTest, ACountGivesWayToOtherWork)
{
    std::optional<QString> count;
    const Task counting = start({.givesWay = true}, slow, count);
    ASSERT_TRUE(eventually([&] { return isRunning(slow); }));
    EXPECT_EQ(ask({}, "SELECT 7"), "7");
    EXPECT_EQ(count, "Query stopped.");
}

TEST_F(SessionTest, ALostConnectionComesBackButALostTransactionFailsOnce)
{
    killConnection();
    EXPECT_EQ(asEditor("SELECT DATABASE()"), db.name());

    asEditor("BEGIN");
    asEditor("INSERT INTO t VALUES (1)");
    killConnection();
    session.refreshCatalog();
    EXPECT_THAT(asEditor("INSERT INTO t VALUES (2)"), Has("lost inside a transaction"));
    asEditor("INSERT INTO t VALUES (3)");
    EXPECT_EQ(db.rows("SELECT id FROM t"), QStringList{"3"});

    asEditor("BEGIN");
    session.reconnectWith(session.profile());
    EXPECT_THAT(asEditor("DELETE FROM t"), Has("lost inside a transaction"));
}

TEST_F(SessionTest, DisconnectingEndsRunningWorkAndAnOvertakenConnect)
{
    std::optional<QString> running, queued;
    const Task first = start({}, slow, running), second = start({db.name()}, "INSERT INTO t VALUES (1)", queued);
    ASSERT_TRUE(eventually([&] { return isRunning(slow); }));
    session.disconnectFromServer();
    EXPECT_TRUE(eventually([&] { return running && queued && !isRunning(slow); }));

    session.connectToServer();
    session.disconnectFromServer();
    ASSERT_TRUE(waitForBackgroundWork(std::chrono::seconds(60)));
    EXPECT_TRUE(
        eventually([&] { return session.state() == ConnectionSession::State::disconnected; }, std::chrono::seconds(0)));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM t"), "0");
}

TEST_F(SessionTest, ARememberedDatabaseThatIsGoneFallsBackToTheProfiles)
{
    session.use(twin.name());
    settle();
    EXPECT_EQ(ConnectionSession(db.profile()).schema(), twin.name());

    db.run("DROP DATABASE " + twin.name());
    ConnectionSession later(db.profile());
    later.connectToServer();
    ASSERT_TRUE(eventually([&] { return later.state() == ConnectionSession::State::connected; }));
    EXPECT_EQ(later.schema(), db.name());
}

TEST_F(SessionTest, PreviewsReplaceEachOtherAndClosingFollowsTheNeighbour)
{
    const WorkspaceTab query = *session.selectedTab();
    const auto a = WorkspaceTab::table(twin.name(), "a"), b = WorkspaceTab::table(twin.name(), "b"),
               c = WorkspaceTab::table(twin.name(), "c");
    session.open(a, false);
    session.open(b, false);
    session.open(b, true);
    session.open(c, false);
    EXPECT_EQ(session.tabs(), (std::vector{query, b, c}));
    EXPECT_EQ(session.schema(), twin.name());
    EXPECT_EQ(session.queryDoc(query)->schema(), db.name());

    session.close(c);
    session.close(b);
    EXPECT_EQ(session.selectedTab(), query);
    EXPECT_EQ(session.schema(), db.name());

    session.open({WorkspaceTab::Kind::activity}, true);
    EXPECT_EQ(session.selectedTab()->id(), "backups");
    EXPECT_EQ(session.sections().backup, BackupSection::history);
}

TEST_F(SessionTest, PinnedTabsComeBackInOrder)
{
    const auto table = WorkspaceTab::table(db.name(), "a.b");
    session.open(table, false);
    session.togglePin(table);
    QueryDocument &document = session.newQuery("SELECT 1");
    session.togglePin(document.tab());
    document.setText("SELECT 2");
    document.setCustomName("Mine");
    session.savePinnedTabs();

    const ConnectionSession later(db.profile());
    ASSERT_EQ(later.tabs().size(), 2u);
    EXPECT_EQ(later.selectedTab(), table);
    const QueryDocument *restored = later.queryDoc(later.tabs()[1]);
    EXPECT_EQ(QStringList({restored->title(), restored->text(), restored->schema()}),
              QStringList({"Mine", "SELECT 2", db.name()}));
}

/// The settings are written whole at each change of any of them, so a long pinned text lives in a file of its own. A
/// pin that holds its text, as the settings once did, comes back and is kept the new way.
TEST(PinnedTabs, ALongTextIsKeptOutOfTheSettings)
{
    const ConnectionProfile profile{.name = "Pins"};
    const SettingKey<std::vector<PinnedTabRecord>> pins{"pinnedTabs." + uuidText(profile.id)};
    const QString earlier = "SELECT 'kept in the settings'";
    Settings::shared().set(pins, {{.kind = "query", .name = "Old", .text = earlier}});
    const QString longText = QString("SELECT 'a long script';\n").repeated(100'000);
    {
        ConnectionSession session(profile);
        ASSERT_EQ(session.tabs().size(), 1u);
        EXPECT_EQ(session.queryDoc(session.tabs()[0])->text(), earlier);
        QueryDocument &added = session.newQuery(longText);
        session.togglePin(added.tab());
        session.savePinnedTabs();
        EXPECT_LT(Files::read(TovraPaths::settings()).size(), 10'000);
    }
    const ConnectionSession later(profile);
    ASSERT_EQ(later.tabs().size(), 2u);
    EXPECT_EQ(later.queryDoc(later.tabs()[0])->title(), "Old");
    EXPECT_EQ(later.queryDoc(later.tabs()[0])->text(), earlier);
    EXPECT_EQ(later.queryDoc(later.tabs()[1])->text(), longText);
}

TEST(QueryDocument, TakesItsTitleFromTheFirstTable)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"select * from orders o", "Query · orders"},
        {"SELECT 1 FROM (SELECT 1 FROM shop.`a``b`) x", "Query · a`b"},
        {"SELECT 'from x' -- from y", std::nullopt},
        {"CALL", std::nullopt},
    };
    for (const auto &[text, title] : cases)
        EXPECT_EQ(QueryDocument::autoTitle(text), title) << text;
}

TEST(ReadOnlySession, EndsAConnectionThatAJobLeftWritable)
{
    TestDatabase db;
    db.client().query("CREATE FUNCTION frw() RETURNS INT BEGIN SET SESSION tx_read_only = 0; RETURN 1; END");
    db.run("CREATE VIEW v AS SELECT frw() AS a");
    ConnectionProfile profile = db.profile();
    profile.readOnly = true;
    ConnectionSession session{profile};
    const auto ask = [&](const QString &sql) {
        std::optional<QString> answer;
        const Task task = session.run(
            &session, {db.name()}, [sql](MySQLClient &client) { return client.scalar(sql); },
            [&answer](auto value) { answer = value ? value->value_or("NULL") : value.error(); });
        EXPECT_TRUE(eventually([&] { return answer.has_value(); }));
        return answer.value_or(QString());
    };

    const QString firstID = ask("SELECT CONNECTION_ID()");
    EXPECT_THAT(ask("SELECT a FROM v"), Has("no longer read-only, so the connection was closed"));
    EXPECT_NE(ask("SELECT CONNECTION_ID()"), firstID);
    EXPECT_EQ(ask("SELECT @@tx_read_only"), "1");
}

TEST(SessionEncryption, IsTheClientsOwnAndNotWhatTheServerSays)
{
    ChildProcess server({"/usr/bin/python3", {sourcePath("tests/support/boasting-server")}});
    QByteArray output;
    ASSERT_TRUE(eventually([&] {
        server.readFor(std::chrono::milliseconds(10), [&](QByteArrayView bytes) { output += bytes; });
        return output.endsWith('\n');
    }));
    for (const auto mode : {ConnectionProfile::TLSMode::disabled, ConnectionProfile::TLSMode::preferred}) {
        ConnectionProfile profile = sandboxProfile();
        profile.port = output.trimmed().toInt();
        profile.tls = mode;
        ConnectionSession session(profile);
        session.connectToServer();
        ASSERT_TRUE(eventually([&] { return session.state() == ConnectionSession::State::connected; }))
            << session.failure();
        EXPECT_FALSE(session.isEncrypted()) << "a plain-text server that claims a cipher, TLS " << int(mode);
    }
}
