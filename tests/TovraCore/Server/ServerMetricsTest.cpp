#include "TovraCore/Server/ServerMetrics.h"

#include "tests/support/PrivateServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <future>

namespace tovra::test {

using testing::Contains;
using testing::ElementsAre;
using testing::Field;

TEST(ServerMetrics, RatesSurviveARestartAndAnEmptyInterval)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const StatusSample earlier{now, {{"questions", 100}, {"slow_queries", 1}, {"bytes_sent", 500}}};
    const StatusSample later{now.addSecs(2),
                             {{"questions", 150},
                              {"slow_queries", 3},
                              {"bytes_sent", 10},
                              {"uptime", 7},
                              {"innodb_buffer_pool_read_requests", 8},
                              {"innodb_buffer_pool_reads", 2}}};
    EXPECT_EQ(
        ServerMetrics::rates(earlier, later),
        (ServerRates{.queriesPerSecond = 25, .slowQueriesPerMinute = 60, .bufferPoolHitRate = 0.75, .uptime = 7}));
    EXPECT_EQ(ServerMetrics::rates(earlier, earlier), ServerRates());
}

TEST(ServerMetrics, APlainServerHasCountersButNoDigestsAndNoSource)
{
    TestDatabase db;
    const StatusSample sample = ServerMetrics::sample(db.client());
    EXPECT_GE(sample["Threads_Connected"], 1);
    EXPECT_FALSE(sample.values.contains("slave_running"));
    EXPECT_EQ(ServerMetrics::topQueries(db.client(), 5), std::nullopt);
    EXPECT_EQ(ServerMetrics::replication(db.client()), std::nullopt);
}

TEST(ServerMetrics, ReadsDigestsSizesRunningStatementsAndTheReplicaStatus)
{
    PrivateServer server({"--performance-schema=ON"});
    const auto client = server.connect(), sleeper = server.connect();
    for (const char *sql : {"CREATE DATABASE d", "USE d", "CREATE TABLE small (a INT) ENGINE = MyISAM",
                            "CREATE TABLE history (a INT) ENGINE = MyISAM WITH SYSTEM VERSIONING",
                            "INSERT INTO history SELECT seq FROM seq_1_to_100", "SELECT a FROM history WHERE a < 3",
                            "SELECT a FROM history WHERE a < 4", "CHANGE MASTER TO MASTER_HOST = 'primary'"})
        client->query(sql);

    EXPECT_THAT(ServerMetrics::topQueries(*client, 50).value(),
                Contains(testing::AllOf(Field(&TopQuery::text, Has("WHERE `a` < ?")), Field(&TopQuery::schema, "d"),
                                        Field(&TopQuery::count, 2), Field(&TopQuery::rowsSent, 5),
                                        Field(&TopQuery::totalMs, testing::Gt(0)))));
    EXPECT_THAT(ServerMetrics::largestTables(*client, 5),
                ElementsAre(Field(&TableSize::rows, 100), Field(&TableSize::name, "small")));
    EXPECT_EQ(ServerMetrics::replication(*client).value()["Master_Host"], "primary");

    const auto sleeping = std::async(std::launch::async, [&] { errorOf([&] { sleeper->query("DO SLEEP(1000)"); }); });
    EXPECT_TRUE(eventually([&] {
        const auto running = ServerMetrics::longRunning(*client, 0);
        return running.size() == 1 && running[0].at(5) == "DO SLEEP(1000)";
    }));
    sleeper->abort();
}

TEST(ServerMetrics, ARunningStatementIsShownWithItsPasswordMasked)
{
    TestDatabase db;
    const auto sleeper = MySQLClient::connect(db.profile());
    const QString id = QString::number(*sleeper->connectionID());
    const auto sleeping = std::async(std::launch::async, [&] {
        errorOf([&] { sleeper->query("SELECT SLEEP(1000), PASSWORD('hunter2'), PASSWORD(\"hunter3\")"); });
    });
    EXPECT_TRUE(eventually([&] {
        const auto running = ServerMetrics::longRunning(db.client(), 0);
        return std::ranges::any_of(running, [&](const TextRow &row) {
            return row.at(0) == id && row.at(5) == "SELECT SLEEP(1000), PASSWORD('••••••'), PASSWORD('••••••')";
        });
    }));
    sleeper->abort();
}

} // namespace tovra::test
