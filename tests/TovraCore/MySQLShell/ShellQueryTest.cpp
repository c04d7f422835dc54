#include "TovraCore/MySQLShell/ShellQuery.h"

#include "TovraCore/Store/QueryLog.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <future>

using namespace tovra;
using namespace testing;
using test::Has;

namespace {

/// The parameter says whether MySQL Shell is installed.
class Call : public TestWithParam<bool>
{
protected:
    Call()
    {
        if (!GetParam())
            m_noShell.emplace("TOVRA_MYSQLSH", std::nullopt);
    }

    std::vector<QueryResult> call(const QString &sql, std::stop_token stop = {})
    {
        return ShellQuery::run(database.client(), sql, 100, stop);
    }

    test::TestDatabase database{R"(
        CREATE TABLE t (n INT);
        CREATE PROCEDURE add_two() INSERT INTO t VALUES (1), (2);
        CREATE PROCEDURE who() SELECT CONNECTION_ID();
        CREATE PROCEDURE answer(OUT n INT) SET n = 42;
        CREATE PROCEDURE nap() SELECT SLEEP(250) AS napping;
        DELIMITER //
        CREATE PROCEDURE two_sets(word TEXT) BEGIN SELECT word, NULL AS nothing, X'00FF' AS bytes; SELECT n FROM t; END//
        CREATE PROCEDURE many() BEGIN SELECT seq FROM seq_1_to_1000; SELECT 7; INSERT INTO t VALUES (3); END//
    )",
                                test::uniqueName("odd `name\"")};

private:
    std::optional<test::ScopedVariable> m_noShell;
};

} // namespace

TEST_P(Call, ReturnsEveryResultSetAndLogsOneWrite)
{
    const QString word = "TOVRA_ERROR \"😀\"\nTOVRA_JSON %1", sql = "call two_sets('" + word + "')";
    ASSERT_TRUE(ShellQuery::needsShell(sql));
    QueryLog::shared().clear();
    const std::vector<QueryResult> results = call(sql);

    ASSERT_EQ(results.size(), 2u);
    EXPECT_THAT(results[0].columnNames(), ElementsAre("word", "nothing", "bytes"));
    EXPECT_EQ(results[0].text(0, 0), word);
    EXPECT_EQ(results[0].text(0, 1), std::nullopt);
    EXPECT_EQ(results[0].displayText(0, 2), "0x00FF");
    EXPECT_TRUE(results[1].isResultSet());
    EXPECT_THAT(QueryLog::shared().entries(),
                ElementsAre(AllOf(Field(&QueryLogEntry::sql, sql), Field(&QueryLogEntry::isWrite, true),
                                  Field(&QueryLogEntry::rows, 1))));

    EXPECT_THAT(call("CALL add_two()"), ElementsAre(Field(&QueryResult::affectedRows, 2)));
    EXPECT_EQ(call("CALL who()").at(0).text(0, 0) != database.value("SELECT CONNECTION_ID()"), GetParam());
}

TEST_P(Call, KeepsTheLimitOfEachResultAndRunsToTheEnd)
{
    const std::vector<QueryResult> results = call("CALL many()");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].rowCount(), 100);
    EXPECT_TRUE(results[0].truncated);
    EXPECT_EQ(results[0].text(99, 0), "100");
    EXPECT_FALSE(results[1].truncated);
    EXPECT_EQ(results[2].affectedRows, 1);
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM t"), "1");
}

TEST_P(Call, StaysInsideTheTransactionAndKeepsItsVariables)
{
    database.run("BEGIN");
    call("CALL add_two()");
    database.run("ROLLBACK");
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM t"), "0");

    call("CALL answer(@n)");
    EXPECT_EQ(database.value("SELECT @n"), "42");
}

TEST_P(Call, FailsWithTheServersWordsAndLogsNoPassword)
{
    EXPECT_THAT(test::errorOf([&] { call("CALL missing()"); }), Has("does not exist"));
    EXPECT_THAT(test::errorOf([&] { call("CALL who() IDENTIFIED BY 'hunter2'"); }), Has("syntax"));
    const QueryLogEntry entry = QueryLog::shared().entries().back();
    EXPECT_THAT(entry.sql + entry.error.value(), AllOf(Has("CALL who()"), Not(Has("hunter2"))));

    ConnectionProfile readOnly = database.profile();
    readOnly.readOnly = true;
    EXPECT_THAT(test::errorOf([&] { ShellQuery::run(*MySQLClient::connect(readOnly), "CALL add_two()", 1, {}); }),
                Has("Read-only connection"));
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM t"), "0");
}

TEST_P(Call, AStopEndsTheStatementOnTheServer)
{
    const auto watcher = MySQLClient::connect(database.profile());
    const auto isNapping = [&] {
        return watcher
            ->scalar("SELECT 1 FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND INFO LIKE "
                     "'SELECT SLEEP%'")
            .has_value();
    };
    std::stop_source stop;
    auto running = std::async(std::launch::async, [&] { call("CALL nap()", stop.get_token()); });
    EXPECT_TRUE(test::eventually(isNapping));
    stop.request_stop();

    EXPECT_THAT([&] { running.get(); }, Throws<Error>(Truly([](const Error &error) { return wasStopped(error); })));
    EXPECT_TRUE(test::eventually([&] { return !isNapping(); }));
}

INSTANTIATE_TEST_SUITE_P(ShellQuery, Call, Bool(),
                         [](const auto &info) { return info.param ? "ThroughTheShell" : "WithoutTheShell"; });

TEST(ShellQuery, OutputWithoutResultsIsAnError)
{
    const std::pair<QByteArray, QString> cases[] = {
        {" \n\n", "MySQL Shell returned nothing."},
        {"MySQL Error 2003: Can't connect\n", "MySQL Error 2003: Can't connect"},
        {"TOVRA_JSON []\nTOVRA_ERROR late\n", "late"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(test::errorOf([&] { ShellQuery::parse(row.first, "CALL p()", 0); }), row.second);
}
