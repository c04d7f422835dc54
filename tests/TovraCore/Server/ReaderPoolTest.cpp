#include "TovraCore/Server/ReaderPool.h"

#include "TovraCore/Store/QueryLog.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <condition_variable>
#include <future>
#include <mutex>

namespace tovra::test {

namespace {

/// Holds each read until `count` reads wait in it, which only reads on as many connections at once can do.
class Gathering
{
public:
    explicit Gathering(int count) : m_count(count) {}

    /// False when the others didn't come.
    bool meet()
    {
        std::unique_lock lock(m_mutex);
        ++m_arrived;
        m_arrival.notify_all();
        return m_arrival.wait_for(lock, std::chrono::seconds(30), [&] { return m_arrived >= m_count; });
    }

private:
    const int m_count;
    int m_arrived = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrival;
};

} // namespace

TEST(ReaderPool, RunsTheReadsAtOnceOnConnectionsLikeTheClientsThatItKeeps)
{
    TestDatabase db;
    db.run("SET SESSION sql_mode = 'ANSI_QUOTES,NO_BACKSLASH_ESCAPES', sql_quote_show_create = 0, time_zone = "
           "'+03:00', character_set_results = NULL");
    const QString facts = "SELECT CONNECTION_ID(), CONCAT_WS(' ', DATABASE(), @@sql_mode, @@sql_quote_show_create, "
                          "@@time_zone, @@character_set_results IS NULL), 'gathering'";
    const QString settings = db.client().strings(facts).front()[1].value_or("");
    EXPECT_EQ(settings, db.name() + " ANSI_QUOTES,NO_BACKSLASH_ESCAPES OFF +03:00 1");
    ReaderPool pool(db.client(), 3);
    std::set<QString> connections;
    for (int run = 0; run < 2; ++run) {
        Gathering all(4);
        std::mutex mutex;
        QStringList seen;
        std::vector<ReaderPool::Read> reads;
        for (int read = 0; read < 4; ++read) {
            reads.push_back([&](MySQLClient &client) {
                const TextRow row = client.strings(facts).front();
                const bool met = all.meet();
                const std::scoped_lock lock(mutex);
                seen << row[1].value_or("") + (met ? "" : " alone");
                connections.insert(row[0].value_or(""));
            });
        }
        const OriginScope origin(QueryOrigin::action);
        pool.run(reads);
        EXPECT_EQ(seen, QStringList(4, settings));
    }
    EXPECT_EQ(connections.size(), 4u);
    const std::vector<QueryLogEntry> log = QueryLog::shared().entries();
    EXPECT_EQ(
        std::ranges::count_if(
            log, [&](const QueryLogEntry &entry) { return entry.sql == facts && entry.origin == QueryOrigin::action; }),
        8);
}

TEST(ReaderPool, AFailureEndsTheRunAndReachesTheCaller)
{
    TestDatabase db("CREATE TABLE t (n INT)");
    ReaderPool pool(db.client(), 0);
    QStringList ran;
    const auto read = [&](const QString &sql) {
        return [&ran, sql](MySQLClient &client) {
            ran << sql;
            client.query(sql);
        };
    };
    EXPECT_EQ(errorOf([&] {
                  pool.run({read("SELECT 1"), read("SELECT missing FROM t"), read("SELECT 2")});
              }),
              "Unknown column 'missing' in 'SELECT'");
    EXPECT_EQ(ran, QStringList({"SELECT 1", "SELECT missing FROM t"}));
}

TEST(ReaderPool, AStopReachesEveryConnection)
{
    TestDatabase db;
    const auto client = MySQLClient::connect(db.profile());
    ReaderPool pool(*client, 2);
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] {
        const MySQLClient::StopScope scope(*client, stop.get_token());
        const auto sleep = [](MySQLClient &reader) { reader.query("SELECT SLEEP(1000) AS stopme"); };
        return errorOf([&] { pool.run({sleep, sleep, sleep}); });
    });
    EXPECT_TRUE(eventually([&] {
        return db.value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%AS stopme'") == "3";
    }));
    stop.request_stop();
    EXPECT_EQ(running.get(), "Query stopped.");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE '%AS stopme'"), "0");
}

TEST(ReaderPool, TheClientDoesTheShareOfAConnectionThatCantBeOpened)
{
    TestDatabase db;
    ConnectionProfile single = db.profile();
    single.user = uniqueName("single");
    db.run("CREATE USER " + single.user + " WITH MAX_USER_CONNECTIONS 1; GRANT SELECT ON *.* TO " + single.user);
    {
        const auto client = MySQLClient::connect(single, "");
        ReaderPool pool(*client, 2);
        int ran = 0;
        const auto count = [&](MySQLClient &reader) { ran += reader.scalar("SELECT 1") == "1"; };
        pool.run({count, count, count});
        EXPECT_EQ(ran, 3);
    }
    db.run("DROP USER " + single.user);
}

} // namespace tovra::test
