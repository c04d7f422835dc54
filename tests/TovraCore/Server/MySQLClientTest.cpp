#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/Loopback.h"
#include "TovraCore/Store/QueryHistory.h"
#include "TovraCore/Store/QueryLog.h"
#include "tests/support/Paths.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {

using testing::ElementsAre;

namespace {

QueryLogEntry lastLogged()
{
    return QueryLog::shared().entries().back();
}

} // namespace

TEST(MySQLClient, KeepsExactBytesTypesAndOrigins)
{
    TestDatabase db(R"(CREATE TABLE t (id INT PRIMARY KEY, note TEXT, raw BLOB, flags BIT(9), ratio DOUBLE, day DATE,
                                       place POINT, doc JSON, missing INT, blank CHAR(1));
                       INSERT INTO t VALUES (7, 'é😀', X'00FF80', b'100000001', 0.5, '2024-05-01', POINT(1, 2), '[]', NULL, ''))");
    const QueryResult result = db.client().query("SELECT a.*, id AS other, 1 + 1 AS two FROM t a");

    using enum ValueType;
    std::vector<ValueType> types;
    std::ranges::transform(result.columns, std::back_inserter(types), &QueryResult::Column::type);
    EXPECT_THAT(types,
                ElementsAre(number, text, binary, bit, real, temporal, geometry, text, number, text, number, number));
    EXPECT_EQ(result.columns[10], (QueryResult::Column{"other", db.name(), "t", "id", true, number, "a"}));
    EXPECT_EQ(result.columns[11], (QueryResult::Column{.name = "two", .type = number}));
    EXPECT_EQ(result.text(0, 1), "é😀");
    EXPECT_EQ(result.cell(0, 2).bytes, QByteArray::fromHex("00ff80"));
    EXPECT_EQ(result.cell(0, 3).bytes, QByteArray::fromHex("0101"));
    EXPECT_EQ(result.text(0, 8), std::nullopt);
    EXPECT_EQ(result.text(0, 9), "");
    EXPECT_EQ(result.affectedRows, std::nullopt);
}

TEST(MySQLClient, CapsRowsAndCountsChanges)
{
    TestDatabase db("CREATE TABLE t (a INT)");
    MySQLClient &client = db.client();
    EXPECT_EQ(client.query("INSERT INTO t VALUES (1), (2), (3)").affectedRows, 3);
    EXPECT_EQ(client.query("UPDATE t SET a = 1").affectedRows, 2);
    EXPECT_EQ(lastLogged().affected, 2);

    for (const auto &[limit, kept, truncated] : {std::tuple{3, 3, false}, {2, 2, true}, {0, 0, true}, {-1, 0, true}}) {
        const QueryResult result = client.query("SELECT a FROM t", limit);
        EXPECT_EQ(result.rowCount(), kept);
        EXPECT_EQ(result.truncated, truncated);
        EXPECT_EQ(lastLogged().rows, kept);
    }
    EXPECT_THAT(client.query("SELECT a FROM t WHERE FALSE").columnNames(), ElementsAre("a"));
}

TEST(MySQLClient, StopsAReadAtItsRowLimitButReadsAStatementWithEffectsToItsEnd)
{
    TestDatabase db("CREATE TABLE t (a INT)");
    MySQLClient &client = db.client();
    client.query("CREATE PROCEDURE p() BEGIN SELECT seq FROM seq_1_to_100000; INSERT INTO t VALUES (1); END");
    // How far the server got: the variable follows each row it made.
    const QString counted = "SELECT seq, @made := seq FROM seq_1_to_10000000";
    const auto made = [&] { return client.scalar("SELECT @made").value_or("").toLongLong(); };

    const QueryResult cut = client.query(counted, 10);
    EXPECT_EQ(cut.rowCount(), 10);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(lastLogged().rows, 10);
    EXPECT_EQ(lastLogged().error, std::nullopt);
    EXPECT_LT(made(), 10'000'000);
    EXPECT_EQ(client.scalar("SELECT 5"), "5");

    const auto results = client.queryAll("CALL p()", 10);
    EXPECT_TRUE(results.at(0).truncated);
    EXPECT_FALSE(results.back().isResultSet());
    EXPECT_EQ(client.scalar("SELECT COUNT(*) FROM t"), "1");

    // Inside a transaction, where a connection that had to be cut would take the transaction with it.
    client.query("BEGIN");
    EXPECT_TRUE(client.query("SELECT seq, @made := seq FROM seq_1_to_100000", 10).truncated);
    EXPECT_EQ(made(), 100'000);
    EXPECT_TRUE(client.inTransaction());
    client.query("ROLLBACK");
}

TEST(MySQLClient, StopsEveryKindOfReadAtItsRowLimitAndStaysInStep)
{
    TestDatabase db("CREATE TABLE t (a INT)");
    MySQLClient &client = db.client();
    const auto wasKilled = [] {
        return std::ranges::any_of(QueryLog::shared().entries(),
                                   [](const QueryLogEntry &entry) { return entry.sql.startsWith("KILL QUERY"); });
    };
    const char *const big = "seq_1_to_10000000";
    for (const QString &sql : {
             QString("WITH s AS (SELECT seq FROM %1) SELECT * FROM s"),
             QString("(SELECT seq FROM %1)"),
             QString("((SELECT seq FROM %1) ORDER BY 1)"),
             QString("SELECT seq FROM %1 UNION ALL SELECT seq FROM %1"),
             QString("/* first */ -- second\n# third\n SELECT seq FROM %1"),
             QString("SELECT /*!40001 SQL_NO_CACHE */ * FROM %1"),
             QString("SELECT /*+ NO_INDEX(s) */ STRAIGHT_JOIN seq FROM %1 s"),
             QString("SET STATEMENT max_statement_time = 100 FOR SELECT seq FROM %1"),
             QString("SELECT seq, @made := seq FROM %1"),
             QString("SELECT a.seq FROM %1 a, %1 b"),
         }) {
        const QString statement = sql.arg(big);
        SCOPED_TRACE(statement.toStdString());
        QueryLog::shared().clear();
        const QueryResult cut = client.query(statement, 10);
        EXPECT_EQ(cut.rowCount(), 10);
        EXPECT_TRUE(cut.truncated);
        EXPECT_TRUE(wasKilled());
        EXPECT_EQ(client.scalar("SELECT 5"), "5");
    }

    // Rows past the limit of a statement with effects are read, so that all of it happens.
    client.query(
        "CREATE FUNCTION f(n INT) RETURNS INT MODIFIES SQL DATA BEGIN INSERT INTO t VALUES (n); RETURN n; END");
    client.query("CREATE SEQUENCE s");
    const std::pair<QString, QString> effects[] = {
        {"INSERT INTO t SELECT seq FROM seq_1_to_100000 RETURNING a", "100000"},
        {"DELETE FROM t WHERE a > 0 RETURNING a", "0"},
        {"SELECT seq, f(seq) FROM seq_1_to_1000", "1000"},
        {"WITH w AS (SELECT seq FROM seq_1_to_1000) SELECT f(seq) FROM w", "2000"},
        {"SELECT NEXTVAL(s) FROM seq_1_to_1000", "2000"},
    };
    for (const auto &[sql, count] : effects) {
        SCOPED_TRACE(sql.toStdString());
        QueryLog::shared().clear();
        EXPECT_TRUE(client.query(sql, 10).truncated);
        EXPECT_FALSE(wasKilled());
        EXPECT_EQ(client.scalar("SELECT COUNT(*) FROM t"), count);
    }
    EXPECT_EQ(client.scalar("SELECT NEXTVAL(s)"), "1001");

    // FOUND_ROWS() tells how many rows the statement before it found, which only a read to its end counts.
    for (const char *sql : {"SELECT SQL_CALC_FOUND_ROWS seq FROM seq_1_to_1000000",
                            "select /*!40000 sql_calc_found_rows */ seq FROM seq_1_to_1000000",
                            "(SELECT SQL_CALC_FOUND_ROWS seq FROM seq_1_to_1000000)"}) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(client.query(sql, 10).truncated);
        EXPECT_EQ(client.scalar("SELECT FOUND_ROWS()"), "1000000");
    }

    // A locking read keeps the locks of every row it reads until the transaction ends, so it reads them all.
    client.query("SET autocommit = 0");
    QueryLog::shared().clear();
    EXPECT_TRUE(client.query("SELECT a FROM t FOR UPDATE", 10).truncated);
    EXPECT_FALSE(wasKilled());
    client.query("ROLLBACK");
    client.query("SET autocommit = 1");
}

TEST(MySQLClient, ReadsEveryResultOfACallAndStaysInStep)
{
    TestDatabase db;
    MySQLClient &client = db.client();
    client.query(
        "CREATE PROCEDURE p(fail BOOL) BEGIN SELECT 1; SELECT 2, 3; IF fail THEN SELECT * FROM nowhere; END IF; END");

    const auto results = client.queryAll("CALL p(FALSE)");
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[1].text(0, 1), "3");
    EXPECT_FALSE(results[2].isResultSet());
    client.execute("CALL p(FALSE)");
    EXPECT_THAT(errorOf([&] { client.query("CALL p(TRUE)"); }), Has("doesn't exist"));
    EXPECT_THAT(
        errorOf([&] { client.query("SELECT (SELECT 1 FROM seq_1_to_9 b WHERE b.seq < a.seq) FROM seq_1_to_9 a"); }),
        Has("more than 1 row"));
    EXPECT_EQ(client.scalar("SELECT 4"), "4");
}

TEST(MySQLClient, RefusesStackedStatementsAndLocalFiles)
{
    TestDatabase db("CREATE TABLE t (a TEXT)");
    EXPECT_THAT(errorOf([&] { db.client().query("SELECT 1; DROP TABLE t"); }), Has("syntax"));
    EXPECT_NE(errorOf([&] { db.client().query("LOAD DATA LOCAL INFILE '/etc/passwd' INTO TABLE t"); }), "");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM t"), "0");
}

TEST(MySQLClient, FollowsTheCurrentDatabase)
{
    for (const char *tracking : {"ON", "OFF"}) {
        SCOPED_TRACE(tracking);
        TestDatabase first, second({}, uniqueName("odd`name"));
        MySQLClient &client = first.client();
        client.query(QString("SET session_track_schema = ") + tracking);

        client.query("/* go */ use " + SQL::ident(second.name()) + ';');
        EXPECT_EQ(client.currentDatabase(), second.name());
        EXPECT_EQ(lastLogged().database, first.name());
        EXPECT_NE(errorOf([&] { client.use("no such database"); }), "");
        client.query("DROP DATABASE " + first.name());
        EXPECT_EQ(client.currentDatabase(), second.name());
        client.query("DROP SCHEMA " + SQL::ident(second.name()));
        EXPECT_EQ(client.currentDatabase(), "");
    }
}

TEST(MySQLClient, StoresTheSameTextWhateverTheSessionWasSetTo)
{
    TestDatabase db("CREATE TABLE t (a TEXT)");
    const QString text = "C:\\new\\ it's é\n\\";
    {
        const OriginScope origin(QueryOrigin::editor);
        db.run("SET sql_mode = 'NO_BACKSLASH_ESCAPES'; SET NAMES latin1");
        EXPECT_EQ(db.value(R"(SELECT 'a\n')"), R"(a\n)");
    }
    const QString insert = "INSERT INTO t VALUES (" + SQL::literal(text) + ')';
    db.client().query(insert);
    db.client().execute(insert.toUtf8());
    db.client().transaction({insert});

    EXPECT_THAT(db.rows("SELECT HEX(a), COUNT(*) FROM t GROUP BY 1"),
                ElementsAre(text.toUtf8().toHex().toUpper() + "|3"));
    EXPECT_EQ(db.value("SELECT @@sql_mode"), "NO_BACKSLASH_ESCAPES");
}

TEST(MySQLClient, SendsALargeStatementAndLogsItsBeginning)
{
    TestDatabase db("CREATE TABLE t (a LONGTEXT)");
    const QString insert = "INSERT INTO t VALUES ('" + QString(3'000'000 - 25, u'é') + "')";
    EXPECT_EQ(db.client().execute(insert.toUtf8()), 1);
    EXPECT_EQ(QueryLog::loadWrites(1).at(0).sql, insert.left(4000) + " … [3,000,000 characters]");
    EXPECT_EQ(db.client().query("SELECT a, a, a, a FROM t").text(0, 3), insert.mid(23).chopped(2));
}

TEST(MySQLClient, NoticesADroppedConnectionAndNeverReconnects)
{
    TestDatabase db;
    const auto idle = MySQLClient::connect(db.profile()), busy = MySQLClient::connect(db.profile());
    EXPECT_FALSE(idle->isClosed());
    db.run(QString("KILL %1").arg(*idle->connectionID()));
    EXPECT_TRUE(eventually([&] { return idle->isClosed(); }));

    busy->query("START TRANSACTION");
    db.run(QString("KILL %1").arg(*busy->connectionID()));
    const auto lost = testing::Throws<ServerError>(testing::Property(&ServerError::isConnectionLost, true));
    for (MySQLClient *client : {idle.get(), busy.get(), busy.get()}) {
        EXPECT_THAT([&] { client->query("SELECT 1"); }, lost);
        EXPECT_TRUE(client->isClosed());
    }
    EXPECT_TRUE(busy->inTransaction());
    busy->close();
}

TEST(MySQLClient, SaysWhyItCannotConnect)
{
    ConnectionProfile profile = sandboxProfile();
    EXPECT_THAT(errorOf([&] { MySQLClient::connect(profile, ""); }), Has("using password: NO"));
    profile.host = "localhost"; // which the connector would take for its Unix socket
    EXPECT_EQ(errorOf([&] { MySQLClient::connect(profile); }), "");
    profile.defaultSchema = "nowhere";
    EXPECT_THAT(errorOf([&] { MySQLClient::connect(profile); }), Has("Unknown database"));
    profile.port = Loopback::freePort();
    EXPECT_THAT(errorOf([&] { MySQLClient::connect(profile); }), Has("Connection refused"));
}

TEST(ReadOnlyProfile, RefusesEveryWriteInDisguise)
{
    TestDatabase db("CREATE TABLE t (a INT); INSERT INTO t VALUES (1)");
    db.client().query("CREATE FUNCTION wipe() RETURNS INT BEGIN DELETE FROM t; RETURN 1; END");
    ConnectionProfile profile = db.profile();
    profile.readOnly = true;
    const auto client = MySQLClient::connect(profile);
    const OriginScope origin(QueryOrigin::editor);
    const auto expectBlocked = [&](const QString &sql) {
        EXPECT_THAT(errorOf([&] { client->query(sql); }), Has("Read-only connection: ")) << sql.left(80);
        EXPECT_THAT(QueryLog::loadWrites(1).at(0).error.value_or(""), Has("Blocked: "));
    };

    for (const char *sql :
         {"DELETE FROM t", "INSERT INTO t VALUES (2)", "/*!DELETE FROM t*/", "/*M!100000 DROP TABLE t */",
          "SET `tx_read_only` = 0", "SET SESSION TRANSACTION READ WRITE", "START TRANSACTION READ WRITE",
          "SET STATEMENT tx_read_only = 0 FOR DELETE FROM t",
          "BEGIN NOT ATOMIC SET tx_read_only = 0; DELETE FROM t; END", "EXECUTE IMMEDIATE 'SET tx_read_only = 0'",
          "SELECT 1--1 INTO OUTFILE 'x'", "(SELECT 1 INTO DUMPFILE 'x')", "ANALYZE DELETE FROM t", "CALL p()",
          "WITH c AS (SELECT 1) DELETE FROM t", "ANALYZE TABLE t", "ANALYZE SELECT wipe()"})
        expectBlocked(sql);
    // ANALYZE of a read runs it, as EXPLAIN ANALYZE does.
    EXPECT_EQ(client->query("ANALYZE SELECT a FROM t").columnNames().at(1), "select_type");
    expectBlocked("SELECT '" + QString(100'000, u'x') + "' INTO OUTFILE 'x'");
    EXPECT_THAT(errorOf([&] { client->execute("REPLACE INTO t VALUES (2)"); }), Has("Read-only connection: "));
    EXPECT_THAT(errorOf([&] {
                    client->transaction({"SET @sent = 1", "DELETE FROM t"});
                }),
                Has("Read-only connection: "));
    EXPECT_EQ(client->scalar("SELECT @sent"), std::nullopt);

    client->query("SET sql_mode = 'NO_BACKSLASH_ESCAPES'");
    expectBlocked(R"(SELECT 'a\' INTO OUTFILE "x" -- ')");
    EXPECT_THAT(db.rows("SELECT a FROM t"), ElementsAre("1"));
}

TEST(ReadOnlyProfile, RunsNoStoredFunction)
{
    // What these functions do is beyond what a read-only transaction stops.
    TestDatabase db("CREATE TABLE t (a INT); INSERT INTO t VALUES (1)");
    const QString timeout = db.value("SELECT @@global.wait_timeout");
    const QString changed = QString::number(timeout.toInt() + 17);
    const std::pair<QString, QString> functions[] = {
        {"fglob", "SET GLOBAL wait_timeout = " + changed},
        {"frw", "SET SESSION tx_read_only = 0"},
        {"fw", "INSERT INTO t VALUES (2)"},
    };
    for (const auto &[name, body] : functions)
        db.client().query("CREATE FUNCTION " + name + "() RETURNS INT BEGIN " + body + "; RETURN 1; END");
    ConnectionProfile profile = db.profile();
    profile.readOnly = true;
    const auto client = MySQLClient::connect(profile);
    const OriginScope origin(QueryOrigin::editor);

    for (const char *sql : {"SELECT fglob()", "SET @a = fglob()", "SHOW TABLES WHERE fglob() = 1", "SELECT frw()",
                            "SELECT fw()", "SELECT 1 FROM t WHERE a = (SELECT `fw`())", "DO fw()"})
        EXPECT_THAT(errorOf([&] { client->query(sql); }), Has("Read-only connection: ")) << sql;
    client->ensureStillReadOnly();
    const QString after = db.value("SELECT @@global.wait_timeout");
    db.run("SET GLOBAL wait_timeout = " + timeout);
    EXPECT_EQ(after, timeout);
    EXPECT_THAT(db.rows("SELECT a FROM t"), ElementsAre("1"));
}

TEST(ReadOnlyProfile, NeitherDrawsFromSequencesNorLocksRows)
{
    TestDatabase db("CREATE SEQUENCE s; CREATE TABLE t (a INT) ENGINE=InnoDB; INSERT INTO t VALUES (1)");
    ConnectionProfile profile = db.profile();
    profile.readOnly = true;
    const auto client = MySQLClient::connect(profile);
    for (const char *sql : {"SELECT NEXTVAL(s)", "SELECT NEXT VALUE FOR s", "SELECT SETVAL(s, 100)",
                            "SELECT * FROM t FOR UPDATE", "SELECT * FROM t LOCK IN SHARE MODE"})
        EXPECT_THAT(errorOf([&] { client->query(sql); }), Has("Read-only connection: ")) << sql;
    EXPECT_EQ(client->scalar("SELECT LASTVAL(s)"), std::nullopt);
    EXPECT_EQ(db.value("SELECT NEXTVAL(s)"), "1");
}

TEST(ReadOnlyProfile, AConnectionThatStoppedBeingReadOnlyIsClosed)
{
    // A view hides the call from the text of the statement.
    TestDatabase db;
    db.client().query("CREATE FUNCTION frw() RETURNS INT BEGIN SET SESSION tx_read_only = 0; RETURN 1; END");
    db.run("CREATE VIEW v AS SELECT frw() AS a");
    ConnectionProfile profile = db.profile();
    profile.readOnly = true;
    const auto client = MySQLClient::connect(profile);
    client->ensureStillReadOnly();
    client->query("SELECT * FROM v");
    EXPECT_THAT(errorOf([&] { client->ensureStillReadOnly(); }), Has("no longer read-only"));
    EXPECT_TRUE(client->isClosed());
}

TEST(Passwords, ReachNoFileOfTheDataFolder)
{
    TestDatabase db;
    const QString user = uniqueName("user");
    QueryHistory::Entries history;
    for (const QString &sql : QStringList{
             "CREATE USER " + user + " IDENTIFIED BY 'hunter2-a'",
             "SET PASSWORD FOR " + user + " = PASSWORD('hunter2-b')",
             "ALTER USER " + user + " IDENTIFED BY 'hunter2-c'", "CREATE USR " + user + " IDENTIFIED BY 'hunter2-d'",
             "SET PASSWORD FOR " + user + " = PASSWORD(_latin1 'hunter2-e')",
             "SELECT PASSWORD(N'hunter2-f'), OLD_PASSWORD(/* old */ _utf8mb4'hunter2-g')",
             "CREATE TABLE pw (a INT) PASSWORD='hunter2-h'",
             "ALTER TABLE pw PASSWORD -- again\n = _binary X'hunter2-i'", "DROP USER " + user}) {
        const QString error = errorOf([&] { db.client().query(sql); });
        history = QueryHistory::record({.sql = sql, .error = error}, history);
    }

    EXPECT_EQ(filesContaining(TovraPaths::root(), user.toUtf8()).size(), 2);
    EXPECT_THAT(filesContaining(TovraPaths::root(), "hunter2"), testing::IsEmpty());
}

TEST(QueryResult, ACopyKeepsItsRowsWhileTheOriginalGrows)
{
    QueryResult result = QueryResult::fromText({"a", "b"}, {{std::nullopt, "x"}});
    const QueryResult copy = result;
    for (int size = 0; size < 2000; ++size)
        result.appendRow(std::array<CellView, 2>{QByteArray(size, 'y'), std::nullopt});

    EXPECT_EQ(copy.textRows(), (std::vector<TextRow>{{std::nullopt, "x"}}));
    for (int size = 0; size < 2000; ++size)
        ASSERT_EQ(result.text(size + 1, 0), QString(size, u'y'));
}

TEST(ServerFlavor, ReadsBothServersVersions)
{
    EXPECT_EQ(ServerFlavor::parse("5.5.5-10.11.6-MariaDB-0+deb12u1"), (ServerFlavor{true, {10, 11, 6}}));
    EXPECT_EQ(ServerFlavor::parse("8.0.36-0ubuntu0.22.04.1"), (ServerFlavor{false, {8, 0, 36}}));
    EXPECT_TRUE(TestDatabase().client().flavor().isMariaDB);
}

TEST(MySQLClient, APasswordLockedInTheKeyringFailsTheLoginBeforeTheServerSeesIt)
{
    // A process of its own, whose keyring calls all go to a keyring that the others don't share.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PrivateKeyring keyring;
    const ConnectionProfile profile{.port = sandboxVariable("TOVRA_TEST_PORT").toInt(),
                                    .user = sandboxVariable("TOVRA_TEST_USER")};
    keyring.store(Keychain::mysqlService, uuidText(profile.id), sandboxVariable("TOVRA_TEST_PASSWORD"));
    keyring.lock();
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
            std::cerr << errorOf([&] { MySQLClient::connect(profile); }).toStdString();
            _exit(0);
        },
        testing::ExitedWithCode(0), R"(^The password could not be read from the keyring \(the keyring is locked\)\.$)");
}

} // namespace tovra::test
