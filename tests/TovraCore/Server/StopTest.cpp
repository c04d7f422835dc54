#include "TovraCore/Store/QueryLog.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <future>
#include <thread>

namespace tovra::test {

namespace {

constexpr auto stopped = "Query stopped.";
constexpr auto endlessRows = "SELECT seq FROM seq_1_to_100000000000";

/// Work on another thread, under a StopScope.
class Running
{
public:
    Running(MySQLClient &client, std::function<void()> work)
        : m_id(*client.connectionID()),
          m_error(std::async(std::launch::async, [&client, work, token = m_stop.get_token()] {
              const MySQLClient::StopScope scope(client, token);
              return errorOf(work);
          }))
    {}

    /// Waits until the server is busy with a statement that contains the text.
    void awaitServer(MySQLClient &observer, const QString &text) const
    {
        const QString sql = QString("SELECT INFO FROM information_schema.PROCESSLIST WHERE ID = %1").arg(m_id);
        EXPECT_TRUE(eventually([&] { return observer.scalar(sql).value_or("").contains(text); }));
    }

    QString error() { return m_error.get(); }
    QString stop()
    {
        m_stop.request_stop();
        return error();
    }

private:
    qint64 m_id;
    std::stop_source m_stop;
    std::future<QString> m_error;
};

} // namespace

TEST(Stop, EndsALongStatementAndLeavesTheConnectionUsable)
{
    TestDatabase db;
    const auto client = MySQLClient::connect(db.profile());
    for (const char *sql : {"SELECT SLEEP(1000)", "DO SLEEP(1000)", "SELECT BENCHMARK(1e12, MD5('a'))", endlessRows}) {
        // No row limit, which would end the endless read by itself.
        Running running(*client, [&] { client->query(sql, std::numeric_limits<qsizetype>::max()); });
        running.awaitServer(db.client(), sql);
        EXPECT_EQ(running.stop(), stopped) << sql;
        EXPECT_EQ(QueryLog::shared().entries().back().error, "Stopped");
        EXPECT_EQ(client->scalar("SELECT CONNECTION_ID()"), QString::number(*client->connectionID()));
    }
}

TEST(Stop, WorksByHandOnAReadOnlyProfileWhoseDatabaseIsGone)
{
    TestDatabase db;
    const auto client = db.client().connectReadOnly();
    db.run("DROP DATABASE " + db.name());
    Running running(*client, [&] { client->query("SELECT BENCHMARK(1e12, MD5('a'))"); });
    running.awaitServer(db.client(), "BENCHMARK");
    client->stopRunningQuery();
    EXPECT_EQ(running.error(), stopped);
    EXPECT_EQ(errorOf([&] { MySQLClient::kill(2'000'000'000, sandboxProfile()); }), "");
}

TEST(Stop, WheneverItComesTheReportIsTrueAndTheNextStatementIsSpared)
{
    TestDatabase db("CREATE TABLE t (a INT)");
    MySQLClient &client = db.client();
    int reportedSaved = 0;
    for (int round = 0; round < 100; ++round) {
        Running running(client, [&] {
            while (round % 2) {
                client.query("INSERT INTO t SELECT SLEEP(0.002)");
                ++reportedSaved;
            }
            client.query("SELECT SLEEP(1000)");
        });
        std::this_thread::sleep_for(std::chrono::microseconds(round * 10));
        ASSERT_EQ(running.stop(), stopped);
        ASSERT_EQ(db.rows("SELECT SLEEP(0.005), (SELECT COUNT(*) FROM t)"),
                  QStringList{"0|" + QString::number(reportedSaved)});
    }
}

TEST(Stop, RollsBackATransactionButLetsShieldedCleanUpRun)
{
    TestDatabase db("CREATE TABLE t (a INT)");
    const auto client = MySQLClient::connect(db.profile());
    Running running(*client, [&] {
        EXPECT_EQ(errorOf([&] { client->transaction({"INSERT INTO t VALUES (1)", "DO SLEEP(1000)"}); }), stopped);
        {
            const MySQLClient::StopScope shield(*client, {});
            client->query("INSERT INTO t VALUES (2)");
        }
        client->query("INSERT INTO t VALUES (3)");
    });
    running.awaitServer(db.client(), "SLEEP");
    EXPECT_EQ(running.stop(), stopped);
    EXPECT_EQ(db.rows("SELECT a FROM t"), QStringList{"2"});
}

TEST(Stop, EndsATransactionOnAFrozenServerAndKeepsNothing)
{
    PrivateServer server;
    const auto admin = server.connect(), beforeStart = server.connect(), midway = server.connect();
    admin->query("CREATE DATABASE d");
    admin->query("CREATE TABLE d.t (a INT)");

    // Frozen before START TRANSACTION is answered, and frozen while a statement of the transaction runs.
    Running sleeping(*midway, [&] { midway->transaction({"INSERT INTO d.t VALUES (1)", "DO SLEEP(1000)"}); });
    sleeping.awaitServer(*admin, "SLEEP");
    server.freeze();
    Running starting(*beforeStart, [&] { beforeStart->transaction({"INSERT INTO d.t VALUES (2)"}); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto startError = std::async(std::launch::async, [&] { return starting.stop(); });
    EXPECT_EQ(sleeping.stop(), stopped);
    EXPECT_EQ(startError.get(), stopped);
    EXPECT_TRUE(midway->isClosed() && beforeStart->isClosed());

    server.thaw();
    const QString gone = QString("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID IN (%1, %2)")
                             .arg(*midway->connectionID())
                             .arg(*beforeStart->connectionID());
    EXPECT_TRUE(eventually([&] { return admin->scalar(gone) == "0"; }));
    EXPECT_EQ(admin->strings("SELECT a FROM d.t"), std::vector<TextRow>());
}

TEST(Stop, ASinkThatThrowsEndsAnEndlessResult)
{
    TestDatabase db;
    EXPECT_EQ(errorOf([&] { db.client().stream(endlessRows, {}, [](RowView) { throw Error("Disk full."); }); }),
              "Disk full.");
    EXPECT_EQ(db.value("SELECT 1"), "1");

    // With room for one connection only, no kill can be sent.
    ConnectionProfile lonely = db.profile();
    lonely.user = uniqueName("user");
    db.run("GRANT SELECT ON * TO " + lonely.user + " IDENTIFIED BY 'x' WITH MAX_USER_CONNECTIONS 1");
    const auto client = MySQLClient::connect(lonely, "x");
    EXPECT_EQ(errorOf([&] { client->stream(endlessRows, {}, [](RowView) { throw Error("Disk full."); }); }),
              "Disk full.");
    EXPECT_TRUE(client->isClosed());
}

TEST(Stop, AReadPastItsRowLimitKeepsTheSessionWhenNoKillCanEndIt)
{
    // With room for one connection only, no kill can be sent, and cutting the connection would lose its state.
    TestDatabase db;
    ConnectionProfile lonely = db.profile();
    lonely.user = uniqueName("user");
    db.run("GRANT SELECT, CREATE TEMPORARY TABLES ON * TO " + lonely.user
           + " IDENTIFIED BY 'x' WITH MAX_USER_CONNECTIONS 1");
    const auto client = MySQLClient::connect(lonely, "x");
    client->query("CREATE TEMPORARY TABLE kept (a INT)");
    client->query("SET @kept = 7");

    // The rows past the limit take longer than a stop waits before it cuts.
    const QueryResult cut =
        client->query("SELECT seq, @made := seq, SLEEP(IF(seq = 50000, 1.5, 0)) FROM seq_1_to_100000", 10);
    EXPECT_EQ(cut.rowCount(), 10);
    EXPECT_TRUE(cut.truncated);
    EXPECT_FALSE(client->isClosed());
    EXPECT_EQ(client->scalar("SELECT CONCAT_WS(' ', @kept, @made, (SELECT COUNT(*) FROM kept))"), "7 100000 0");

    // A stop still ends the rest of a result that has no end, and the connection with it.
    Running running(*client, [&] { client->query(endlessRows, 10); });
    running.awaitServer(db.client(), "seq_1_to_100000000000");
    running.stop();
    EXPECT_TRUE(client->isClosed());
}

TEST(Stop, CutsTheConnectionWhenTheServerTakesNoKill)
{
    PrivateServer server;
    const auto admin = server.connect(), reader = server.connect(), writer = server.connect(), other = server.connect(),
               caller = server.connect();
    admin->query("CREATE DATABASE d");
    admin->query("CREATE TABLE d.t (a INT)");
    admin->query(
        "CREATE FUNCTION d.f() RETURNS INT MODIFIES SQL DATA BEGIN DO SLEEP(1000); INSERT INTO d.t VALUES (1); "
        "RETURN 1; END");
    Running reading(*reader, [&] { reader->query("SELECT SLEEP(1000)"); });
    Running writing(*writer, [&] { writer->query("INSERT INTO d.t SELECT SLEEP(1000)"); });
    Running waiting(*other, [&] { other->query("SELECT SLEEP(1000)"); });
    // DO evaluates f(), which writes once its sleep is over.
    Running calling(*caller, [&] { caller->query("DO d.f()"); });
    for (const Running *running : {&reading, &writing, &waiting, &calling})
        running->awaitServer(*admin, "SLEEP");
    server.freeze();

    std::stop_source giveUp;
    auto connecting = std::async(std::launch::async, [&] {
        return errorOf([&] { MySQLClient::connect(server.profile(), {}, {}, giveUp.get_token()); });
    });
    auto readError = std::async(std::launch::async, [&] { return reading.stop(); });
    auto callError = std::async(std::launch::async, [&] { return calling.stop(); });
    EXPECT_THAT(writing.stop(), Has("It may still be running on the server."));
    EXPECT_THAT(callError.get(), Has("It may still be running on the server."));
    EXPECT_EQ(readError.get(), stopped);
    EXPECT_TRUE(reader->isClosed() && writer->isClosed() && caller->isClosed());

    other->abort();
    EXPECT_THAT(waiting.error(), Has("Lost connection"));
    giveUp.request_stop();
    EXPECT_EQ(connecting.get(), "Cancelled.");
}

} // namespace tovra::test
