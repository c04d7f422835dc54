#include "Tovra/Model/QueryRunner.h"

#include "Tovra/Model/ConnectionSession.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using namespace tovra::test;
using testing::ElementsAre;

namespace {

constexpr auto tables = R"(
CREATE TABLE t (id INT PRIMARY KEY, a INT);
INSERT INTO t SELECT seq, seq FROM seq_1_to_600;
CREATE TABLE calls (n INT);
CREATE VIEW pairs AS SELECT t.id, u.a FROM t JOIN t u ON u.id = t.id + 1;
DELIMITER //
CREATE FUNCTION noted() RETURNS INT DETERMINISTIC BEGIN INSERT INTO calls VALUES (1); RETURN 5; END//
)";

class QueryRunnerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&session, &ConnectionSession::statementsRan,
                         [this](auto entries) { runs.push_back(entries); });
        session.connectToServer();
        settle();
    }

    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            const Task last = session.run(
                &session, {}, [](MySQLClient &) {}, [](auto) {});
            ASSERT_TRUE(eventually([&] { return !last.isRunning(); }));
        }
    }

    void reconnect(const std::function<void(ConnectionProfile &)> &edit)
    {
        ConnectionProfile profile = db.profile();
        edit(profile);
        session.reconnectWith(profile);
        settle();
    }

    void run(const QString &script)
    {
        runner.request(script);
        settle();
    }

    /// Why the script is asked about, after which it is cancelled. One that isn't asked about runs.
    QString reasons(const QString &script)
    {
        run(script);
        QString text;
        if (runner.question()) {
            for (const Script::Concern &concern : std::get<QueryRunner::WriteQuestion>(*runner.question()).concerns)
                text += concern.reason;
        }
        runner.cancel();
        return text;
    }

    StatementResult &shown() { return *runner.results().selected(); }

    TestDatabase db{tables};
    std::vector<QueryHistory::Entries> runs;
    ConnectionSession session{db.profile()};
    QueryDocument &document = session.newQuery();
    QueryRunner &runner = document.runner();
};

TEST_F(QueryRunnerTest, AsksAboutWritesAsTheConnectionDemands)
{
    EXPECT_EQ(reasons("UPDATE t SET a = 0 WHERE id < 100; INSERT INTO calls VALUES (0)"), "");
    EXPECT_THAT(reasons("UPDATE t SET a = 0 WHERE a >= 0"), Has("UPDATE may affect about"));
    EXPECT_THAT(reasons("DELETE t FROM t JOIN t u ON u.id < 40 WHERE t.id < 40"), Has("DELETE may affect about"));

    reconnect([](auto &profile) { profile.environment = ConnectionEnvironment::production; });
    EXPECT_EQ(reasons("SELECT 1; INSERT INTO calls VALUES (0)"), "INSERT modifies the database.");
    // What these run can't be told from their text.
    EXPECT_EQ(reasons("CALL p()"), "CALL runs a stored procedure that may modify the database.");
    EXPECT_EQ(reasons("EXECUTE IMMEDIATE 'INSERT INTO calls VALUES (0)'"),
              "EXECUTE runs a statement that may modify the database.");
    EXPECT_EQ(reasons("DELIMITER //\nBEGIN NOT ATOMIC INSERT INTO calls VALUES (0); END//"),
              "BEGIN NOT ATOMIC runs a block of statements that may modify the database.");
    EXPECT_EQ(reasons("SELECT noted()"), "noted() isn't built into the server, and a stored function can change data.");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM calls"), "1") << "only the first script ran";

    reconnect([](auto &profile) { profile.readOnly = true; });
    EXPECT_EQ(reasons("DROP TABLE t"), "");
    EXPECT_THAT(runner.error().value_or(""), Has("Read-only connection"));
    run("SELECT * FROM t");
    EXPECT_EQ(shown().editNote(), "Read-only connection");
}

TEST_F(QueryRunnerTest, AReadOnlyScriptStopsWhereTheSessionStoppedBeingReadOnly)
{
    db.run("DELIMITER //\nCREATE FUNCTION frw() RETURNS INT BEGIN SET SESSION tx_read_only = 0; RETURN 1; END//\n"
           "DELIMITER ;\nCREATE VIEW opens AS SELECT frw() AS a; CREATE VIEW writes AS SELECT noted() AS a");
    reconnect([](auto &profile) { profile.readOnly = true; });
    run("SELECT * FROM opens; SELECT * FROM writes");
    EXPECT_THAT(runner.error().value_or(""), Has("no longer read-only, so the connection was closed"));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM calls"), "0");
}

TEST_F(QueryRunnerTest, EstimatesFollowUseAndLeaveNoTrace)
{
    TestDatabase small("CREATE TABLE t (id INT PRIMARY KEY, a INT)");
    document.setSchema(small.name());
    run("BEGIN; INSERT INTO t VALUES (1, 1)");
    EXPECT_THAT(reasons("USE " + db.name() + "; DELETE FROM t WHERE a > 0"), Has("may affect about"));
    EXPECT_EQ(document.schema(), small.name());

    EXPECT_EQ(reasons("UPDATE t SET a = 2 WHERE id = 1; USE " + db.name() + "; DELETE FROM t WHERE id = -1"), "");
    EXPECT_EQ(small.value("SELECT COUNT(*) FROM t"), "0");
    run("COMMIT");
    EXPECT_THAT(small.rows("SELECT * FROM t"), ElementsAre("1|2"));
    EXPECT_EQ(db.value("SELECT a FROM t WHERE id = 1"), "1");
}

TEST_F(QueryRunnerTest, NeitherEstimatingNorExplainingCallsAFunctionThatWrites)
{
    EXPECT_THAT(reasons("DELETE FROM t WHERE id = noted()"), Has("can't be estimated"));
    runner.explain("SELECT * FROM t WHERE id = noted()");
    settle();
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM calls"), "0");
}

TEST_F(QueryRunnerTest, RawParameterIsJudgedAndTextFollowsTheEscapeMode)
{
    run("DELETE FROM t WHERE :condition");
    runner.supply({{"condition", {"a > 0", SQLParameters::Value::Mode::raw}}});
    settle();
    EXPECT_TRUE(std::holds_alternative<QueryRunner::WriteQuestion>(runner.question().value()));
    runner.request("SELECT 'ignored'");
    EXPECT_FALSE(runner.running());
    runner.cancel();

    run("SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SELECT :path");
    runner.supply({{"path", {R"(C:\new\)"}}});
    settle();
    EXPECT_EQ(shown().value(0, 0), R"(C:\new\)");
    run(R"(SELECT 'a\'; SELECT 'b')");
    EXPECT_EQ(runner.results().count(), 2);
}

TEST_F(QueryRunnerTest, UseAndDDLAreFollowedEvenWhenTheScriptFails)
{
    TestDatabase other;
    run("USE " + other.name() + "; CREATE TABLE fresh (id INT PRIMARY KEY); SELECT * FROM fresh; nonsense; SELECT 1");
    EXPECT_EQ(document.schema(), other.name());
    EXPECT_EQ(session.schema(), other.name());
    EXPECT_TRUE(session.catalog().table("fresh"));
    EXPECT_TRUE(shown().canEdit());

    ASSERT_EQ(runs.size(), 1);
    ASSERT_EQ(runs[0].size(), 4);
    EXPECT_EQ(runs[0][2].sql, "SELECT * FROM fresh");
    EXPECT_EQ(runs[0][2].schema, other.name());
    EXPECT_EQ(runs[0][3].error, runner.error());

    run("DROP DATABASE " + other.name());
    runner.agree();
    settle();
    EXPECT_EQ(document.schema(), "");
    EXPECT_EQ(session.schema(), "");
}

TEST_F(QueryRunnerTest, AScriptThatStopsPartWayPutsBackTheSettingsItChanged)
{
    const QString settings = "SELECT @@foreign_key_checks, @@unique_checks, @@sql_mode, @@time_zone";
    const auto current = [&] {
        QString text;
        const Task read = session.run(
            &session, {}, [settings](MySQLClient &client) { return client.strings(settings); },
            [&](Outcome<std::vector<TextRow>> rows) {
                if (rows)
                    text = QStringList{field(rows->front(), 0), field(rows->front(), 1), field(rows->front(), 2),
                                       field(rows->front(), 3)}
                               .join('|');
            });
        EXPECT_TRUE(eventually([&] { return !read.isRunning(); }));
        return text;
    };
    const QString before = current();
    run("SET FOREIGN_KEY_CHECKS = 0, UNIQUE_CHECKS = 0, sql_mode = 'ANSI', time_zone = '+03:00';"
        "INSERT INTO t VALUES (1, 1); SET FOREIGN_KEY_CHECKS = 1");
    EXPECT_THAT(runner.error().value_or(""),
                Has("put back foreign_key_checks, unique_checks, sql_mode, time_zone as they were before the run"));
    EXPECT_EQ(current(), before);

    // What a script sets and keeps, it keeps.
    run("SET time_zone = '+03:00'; SELECT 1");
    EXPECT_THAT(current().toStdString(), testing::EndsWith("+03:00"));
}

TEST_F(QueryRunnerTest, OnlyRowsOfATableAreEditable)
{
    for (const char *sql : {"SELECT * FROM pairs", "SELECT id, a FROM t GROUP BY a", "SELECT t.* FROM t, calls",
                            "CREATE VIEW late AS SELECT * FROM pairs; SELECT * FROM late"}) {
        run(sql);
        EXPECT_EQ(shown().editNote(), "Read-only: result isn't a plain single-table SELECT") << sql;
    }
    run("SELECT id + 1 AS id, a FROM t ORDER BY RAND()");
    EXPECT_EQ(shown().editNote(), "Read-only: include id in the SELECT to edit");
    run("SELECT a AS id, id AS a FROM t");
    shown().edit(0, 0, "77");
    EXPECT_THAT(shown().pendingSQL(), ElementsAre(testing::AllOf(Has("SET `a` = "), Has("WHERE `id` = "))));

    reconnect([](auto &profile) { profile.host = "localhost"; });
    EXPECT_EQ(runner.results().count(), 0);
}

TEST_F(QueryRunnerTest, CommitDoesNotSendAStatementWithSideEffectsAgain)
{
    run("SELECT id, a, noted() FROM t WHERE id = 1");
    const QString calls = db.value("SELECT COUNT(*) FROM calls");
    shown().edit(0, 1, "9");
    ASSERT_TRUE(shown().commit());
    settle();
    EXPECT_EQ(db.value("SELECT a FROM t WHERE id = 1"), "9");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM calls"), calls);
    EXPECT_EQ(shown().value(0, 1), "9");
    EXPECT_FALSE(shown().canEdit());
}

TEST_F(QueryRunnerTest, EditsSurviveARunThatIsCancelledLater)
{
    run("SELECT * FROM t; SELECT 1");
    runner.results().select(0);
    shown().edit(0, 1, "9");
    runner.results().select(1);
    run("TRUNCATE t");
    EXPECT_TRUE(std::holds_alternative<QueryRunner::DiscardQuestion>(runner.question().value()));
    runner.agree();
    settle();
    EXPECT_TRUE(std::holds_alternative<QueryRunner::WriteQuestion>(runner.question().value()));
    runner.cancel();
    EXPECT_EQ(runner.results().pendingChangeCount(), 1);
    EXPECT_TRUE(runner.results().at(0).canEdit());
}

TEST_F(QueryRunnerTest, LongScriptKeepsItsRowsAndItsLatestResults)
{
    QString script = "SELECT 'early';\n-- a comment\n;";
    for (int i = 0; i < 3000; ++i)
        script += "SET @n = " + QString::number(i) + ";\n";
    run(script);
    EXPECT_EQ(runner.results().count(), QueryResults::maxCount);
    EXPECT_EQ(runner.results().omittedCount(), 3001 - QueryResults::maxCount);
    EXPECT_EQ(shown().value(0, 0), "early");
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].size(), QueryHistory::perRun);
    EXPECT_EQ(runs[0].back().sql, "SET @n = 2999");
    EXPECT_EQ(runner.historyNote(), "History: last 100 kept, 2,901 left out");
    run("SELECT 1");
    EXPECT_EQ(runner.historyNote(), std::nullopt);
}

TEST_F(QueryRunnerTest, ChangingTheDatabaseWithdrawsTheQuestion)
{
    run("DROP TABLE t");
    document.setSchema("mysql");
    EXPECT_FALSE(runner.question());
}

} // namespace
