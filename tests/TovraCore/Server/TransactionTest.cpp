#include "TovraCore/Store/QueryLog.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <future>

namespace tovra::test {

using testing::ElementsAre;
using Outcome = UncertainTransactionError::Outcome;

namespace {

constexpr auto table = "CREATE TABLE t (id INT PRIMARY KEY, a INT); INSERT INTO t VALUES (1, 0), (2, 0)";

auto isUncertain(Outcome outcome)
{
    return testing::Throws<UncertainTransactionError>(testing::Property(&UncertainTransactionError::outcome, outcome));
}

} // namespace

TEST(Transaction, CountsRowsThatMatchedEvenWhenUnchanged)
{
    TestDatabase db(table);
    db.run("SET lc_messages = 'de_DE'");
    EXPECT_THAT(db.client().transaction({"UPDATE t SET a = 0 WHERE id = 1", "UPDATE t SET a = id - 1",
                                         "UPDATE t SET a = 1 WHERE FALSE", "INSERT INTO t VALUES (3, 0), (4, 0)",
                                         "DELETE FROM t WHERE id = 1"}),
                ElementsAre(1, 2, 0, 2, 1));
    EXPECT_FALSE(db.client().inTransaction());
    EXPECT_THAT(db.rows("SELECT * FROM t"), ElementsAre("2|1", "3|0", "4|0"));
}

TEST(Transaction, SavesNothingAfterAFailureOrAWrongRowCount)
{
    TestDatabase db(table);
    const std::pair<const char *, const char *> cases[] = {
        {"INSERT INTO t VALUES (1317, 0), (1317, 0)", "Duplicate entry '1317'"},
        {"UPDATE t SET a = 7", "matched 2 rows"},
        {"DELETE FROM t WHERE id = 9", "changed or deleted"},
    };
    for (const auto &[sql, message] : cases) {
        const QStringList statements{"UPDATE t SET a = 5 WHERE id = 1", sql, "SET @sent = 1"};
        EXPECT_THAT(errorOf([&] { db.client().transaction(statements, MySQLClient::Expect::oneRow); }), Has(message));
        EXPECT_THAT(QueryLog::loadWrites(1).at(0).error.value_or(""),
                    testing::AllOf(Has(message), Has(" (rolled back)")));
        EXPECT_THAT(db.rows("SELECT *, @sent FROM t"), ElementsAre("1|0|NULL", "2|0|NULL"));
    }
}

TEST(Transaction, NeverCommitsTheUsersOwn)
{
    TestDatabase db(table);
    db.run("BEGIN; DELETE FROM t");
    EXPECT_NE(errorOf([&] { db.run("SELECT nonsense"); }), "");
    EXPECT_THAT(errorOf([&] { db.client().transaction({"INSERT INTO t VALUES (3, 0)"}); }),
                Has("A transaction is open"));
    db.run("ROLLBACK");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM t"), "2");

    // A failing DDL statement ends the transaction, and its error does not say so.
    db.run("BEGIN");
    EXPECT_NE(errorOf([&] { db.run("CREATE TABLE t (a INT)"); }), "");
    EXPECT_FALSE(db.client().inTransaction());
}

TEST(Transaction, AdmitsWhatItCouldNotRollBack)
{
    TestDatabase db(QString(table) + "; CREATE TABLE plain (a INT) ENGINE = MyISAM");
    for (const char *irrevocable : {"INSERT INTO plain VALUES (1)", "TRUNCATE plain"})
        EXPECT_THAT(
            [&] {
                db.client().transaction({irrevocable, "INSERT INTO t VALUES (1, 0)"});
            },
            isUncertain(Outcome::partial));
}

TEST(Transaction, AConnectionLostDuringTheCommitLeavesTheOutcomeUnknown)
{
    PrivateServer server;
    const auto client = server.connect(), admin = server.connect();
    admin->query("CREATE DATABASE d");
    admin->query("CREATE TABLE d.t (a INT)");
    admin->query("BACKUP STAGE START");
    admin->query("BACKUP STAGE BLOCK_COMMIT");

    auto saving = std::async(std::launch::async, [&] { client->transaction({"INSERT INTO d.t VALUES (1)"}); });
    EXPECT_TRUE(eventually([&] {
        return admin->scalar("SELECT 1 FROM information_schema.PROCESSLIST WHERE INFO = 'COMMIT'").has_value();
    }));
    server.crash();
    EXPECT_THAT([&] { saving.get(); }, isUncertain(Outcome::unknown));
}

} // namespace tovra::test
