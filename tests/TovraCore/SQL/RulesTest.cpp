#include "TovraCore/SQL/Rules.h"

#include "TovraCore/SQL/Reading.h"
#include "tests/support/Test.h"

using namespace tovra;
using Level = SQL::Risk::Level;

TEST(Rules, ClassifiesByTheFirstWord)
{
    EXPECT_EQ(SQL::leadingKeyword("/* a */ (select 1)"), "SELECT");
    EXPECT_EQ(SQL::leadingKeyword("/*M!999999\\- enable the sandbox mode */ /*!40101 set a=1*/"), "SET");
    EXPECT_EQ(SQL::leadingKeyword("-- nothing"), std::nullopt);
    EXPECT_TRUE(SQL::returnsRows("desc t"));
    EXPECT_FALSE(SQL::returnsRows("INSERT INTO t SELECT 1"));
    EXPECT_TRUE(SQL::isRowWrite("WITH c AS (SELECT 1) DELETE FROM t"));
    // EXPLAIN before it would run it.
    EXPECT_FALSE(SQL::isRowWrite("ANALYZE DELETE FROM t"));
}

TEST(Rules, RatesWhatReallyRuns)
{
    const QString deleteAll = "DELETE without WHERE removes every row in the table.";
    const QString updateAll = "UPDATE without WHERE changes every row in the table.";
    const std::tuple<QString, Level, QString> cases[] = {
        {"", Level::none, ""},
        {"SELECT 'DROP TABLE x'", Level::none, ""},
        {"EXPLAIN DELETE FROM t", Level::none, ""},
        {"ANALYZE TABLE t", Level::none, ""},
        {"EXPLAIN SELECT * FROM t FOR UPDATE", Level::none, ""},
        {"SELECT COUNT(*), JSON_VALUE(j, '$.a' RETURNING DECIMAL(9, 2)) FROM t", Level::none, ""},
        {"WITH c AS (SELECT 1) SELECT * FROM c FOR UPDATE", Level::write,
         "SELECT … FOR UPDATE locks the rows that it reads."},
        {"SELECT * FROM t LOCK IN SHARE MODE", Level::write,
         "SELECT … LOCK IN SHARE MODE locks the rows that it reads."},
        {"SELECT * FROM t /*!80000 FOR SHARE */", Level::write, "SELECT … FOR SHARE locks the rows that it reads."},
        {"SELECT NEXT VALUE FOR s", Level::write, "NEXT VALUE FOR changes a sequence."},
        {"SELECT s.nextval", Level::write, "NEXTVAL changes a sequence."},
        {"DO SETVAL(s, 10)", Level::write, "SETVAL changes a sequence."},
        {"SELECT fw() FROM t", Level::write,
         "fw() isn't built into the server, and a stored function can change data."},
        {"call p()", Level::write, "CALL runs a stored procedure that may modify the database."},
        {"EXECUTE IMMEDIATE 'DELETE FROM t'", Level::write, "EXECUTE runs a statement that may modify the database."},
        {"BEGIN NOT ATOMIC SELECT 1; END", Level::write,
         "BEGIN NOT ATOMIC runs a block of statements that may modify the database."},
        {"delete from t where id = 1", Level::write, "DELETE modifies the database."},
        {R"(UPDATE t SET a = 'it\'s' WHERE b = 'O\'Hara')", Level::write, "UPDATE modifies the database."},
        {"CREATE OR REPLACE VIEW v AS SELECT 1", Level::write, "CREATE modifies the database."},
        {"ALTER TABLE t ADD a INT", Level::write, "ALTER changes table structure and may lock a large table."},
        {"drop database x", Level::destructive, "This DROP permanently removes database."},
        {"DROP `x`", Level::destructive, "This DROP permanently removes an object."},
        {"/*!50000 TRUNCATE t*/", Level::destructive, "TRUNCATE deletes every row and can't be rolled back."},
        {"CREATE OR REPLACE TABLE t (a INT)", Level::destructive,
         "CREATE OR REPLACE permanently removes the existing table."},
        {"WITH c AS (SELECT 1 WHERE 1) DELETE FROM t", Level::destructive, deleteAll},
        {"ANALYZE FORMAT=JSON DELETE FROM t", Level::destructive, deleteAll},
        {"EXPLAIN ANALYZE DELETE FROM t", Level::destructive, deleteAll},
        {"SET STATEMENT a=1.0FOR DELETE FROM t", Level::destructive, deleteAll},
        {"DELETE FROM t /*!99999 WHERE id = 1*/", Level::destructive, deleteAll},
        {"UPDATE t SET a = (SELECT MAX(b) FROM u WHERE c)", Level::destructive, updateAll},
        {"UPDATE t SET t.where = @where", Level::destructive, updateAll},
    };
    for (const auto &[sql, level, message] : cases) {
        EXPECT_EQ(SQL::risk(sql).level, level) << sql;
        EXPECT_EQ(SQL::risk(sql).message, message) << sql;
    }
}

TEST(ReadOnlyRule, AllowsReading)
{
    for (const char *sql :
         {"", "-- DELETE", "SELECT a INTO @a FROM t", "SELECT 'it\\'s INTO OUTFILE'", "EXPLAIN DELETE FROM t",
          "EXPLAIN ANALYZE SELECT 1", "ANALYZE SELECT a FROM t", "analyze format=json (SELECT 1)",
          "WITH c AS (SELECT REPLACE(a, 'x', 'y') FROM t) SELECT * FROM c", "BEGIN;", "BEGIN WORK",
          "START TRANSACTION READ ONLY", "CHECK TABLE t", "/*!40101 SET NAMES utf8mb4 */", "SET @scope = 'global'",
          "SET STATEMENT max_statement_time=1 FOR SELECT password FROM t", "SHOW CREATE TABLE t"})
        EXPECT_EQ(SQL::readOnlyViolation(sql), std::nullopt) << sql;
}

TEST(ReadOnlyRule, RefusesWritesInDisguise)
{
    const QString outfile = "SELECT … INTO OUTFILE writes a file on the server.";
    const QString switchOff = "Read-only can't be switched off from a query.";
    const std::pair<QString, QString> cases[] = {
        {"call p()", "CALL can change data."},
        {"/*!DELETE FROM t*/", "DELETE can change data."},
        {"/*M!100000 DELETE FROM t*/", "DELETE can change data."},
        {"/*!99999 SELECT*/ DELETE FROM t", "DELETE can change data."},
        {"/*!999999 /* */ SELECT */ DELETE FROM t", "DELETE can change data."},
        {"SET STATEMENT a=1 FOR DROP TABLE t", "DROP can change data."},
        {"BEGIN NOT ATOMIC DELETE FROM t; END", "BEGIN can change data."},
        {"EXECUTE IMMEDIATE 'DELETE FROM t'", "EXECUTE can change data."},
        {"START SLAVE", "START can change data."},
        {"SELECT 1 INTO /*!80000 @a*/ /*M!100100 OUTFILE 'x'*/", outfile},
        {"SELECT 1--1 INTO OUTFILE 'x'", outfile},
        {"SELECT 1.0INTO\fOUTFILE 'x'", outfile},
        {"SELECT 1e-5INTO OUTFILE 'x'", outfile},
        {"SELECT \\NINTO OUTFILE 'x'", outfile},
        {"SELECT /*! '*/' INTO OUTFILE 'x' */", outfile},
        {"SELECT 'a\\' INTO OUTFILE 'x' -- '", outfile},
        {R"(SELECT '\'' AS "a\" INTO OUTFILE 'x' -- ")", outfile},
        {"WITH c AS (SELECT 1) SELECT * FROM c INTO DUMPFILE 'x'",
         "SELECT … INTO DUMPFILE writes a file on the server."},
        {"WITH x AS (SELECT 1) DELETE FROM t", "This WITH statement modifies rows."},
        {"DESC ANALYZE UPDATE t SET a = 1", "EXPLAIN ANALYZE runs the statement."},
        {"ANALYZE FORMAT=JSON WITH x AS (SELECT 1) UPDATE t SET a = 1", "ANALYZE runs the statement."},
        {"ANALYZE DELETE FROM t", "ANALYZE can change data."},
        {"ANALYZE TABLE t", "ANALYZE can change data."},
        {"START TRANSACTION READ WRITE", "READ WRITE transactions are off on this connection."},
        {"SET @@global.max_connections = 10", "This SET changes server or account settings."},
        {"SET `tx_read_only` = 0", switchOff},
        {"SET @@session.\"transaction_read_only\" = 0", switchOff},
        {"SET SESSION TRANSACTION READ WRITE", switchOff},
        {"SET STATEMENT tx_read_only=0 FOR SELECT f()", switchOff},
    };
    for (const auto &[sql, reason] : cases)
        EXPECT_EQ(SQL::readOnlyViolation(sql), reason) << sql;
}

TEST(ReadOnlyRule, RefusesFunctionsThatAreNotBuiltIn)
{
    // Wherever an expression can stand, in every statement that a read-only connection otherwise allows.
    for (const char *sql : {
             "SELECT fglob()",
             "SELECT 1 FROM t WHERE a IN (SELECT frw() FROM u)",
             "SET @a = fglob()",
             "SET STATEMENT max_statement_time = fglob() FOR SELECT 1",
             "SHOW TABLES WHERE fglob() = 1",
             "EXPLAIN SELECT * FROM t WHERE a = fglob()",
             "WITH c AS (SELECT fglob() AS a) SELECT * FROM c",
             "SELECT DEFAULT(a), COALESCE(a, shop.fw()) FROM t",
             "SELECT `upper`(a) FROM t",
             "SELECT \"fglob\"()",
             "SELECT fglob /* pause */ ()",
             "SELECT 1fglob()",
             "SELECT COUNT (*) FROM t",
             "SELECT 1 /*!50000 + fglob() */",
             "VALUES ROW(fglob())",
             "TABLE t ORDER BY fglob()",
         })
        EXPECT_THAT(SQL::readOnlyViolation(sql), testing::Optional(test::Has("a stored function"))) << sql;
    EXPECT_EQ(SQL::readOnlyViolation("SELECT Shop.FW(1)"),
              "Shop.FW() isn't built into the server, and a stored function can change data.");
}

TEST(ReadOnlyRule, AllowsTheServersOwnFunctions)
{
    for (const char *sql : {
             "SELECT COUNT(*), GROUP_CONCAT(a ORDER BY b SEPARATOR ','), IF(a, LEFT(b, 2), CHAR(65 USING utf8mb4))",
             "SELECT CAST(a AS DECIMAL(10, 2)), CONVERT(b, CHAR(3)), CAST(c AS DOUBLE PRECISION) FROM t",
             "SELECT * FROM JSON_TABLE('[1]', '$[*]' COLUMNS (a VARCHAR(9) PATH '$', NESTED PATH '$' COLUMNS "
             "(b INT PATH '$'))) AS j",
             "WITH RECURSIVE c (n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT * FROM c",
             "SELECT * FROM (SELECT 1) AS d(a) JOIN t USING (a) FORCE INDEX (i) WHERE a = ANY (SELECT 1)",
             "SELECT ROW_NUMBER() OVER (PARTITION BY a), SUM(b) OVER w FROM t WINDOW w AS (ORDER BY a)",
             "SELECT MATCH (a) AGAINST ('x' IN BOOLEAN MODE), ST_AsText(POINT(1, 2)), 1 MEMBER OF('[1]')",
             "SELECT NOW(6), DATE_ADD(NOW(), INTERVAL (1) DAY), EXTRACT(YEAR FROM NOW()), TRIM(BOTH 'x' FROM a)",
             "SELECT LASTVAL(s), PREVIOUS VALUE FOR s, COLUMN_GET(d, 'a' AS INT), NVL(a, 1) FROM t",
             "SHOW COLUMNS FROM t WHERE Field NOT IN ('a') AND (Type LIKE 'int%')",
             "SET @a = (SELECT MAX(a) FROM t), NAMES utf8mb4",
         })
        EXPECT_EQ(SQL::readOnlyViolation(sql), std::nullopt) << sql;
}

TEST(ReadOnlyRule, RefusesWhatChangesSequencesOrLocksRows)
{
    const std::pair<QString, QString> cases[] = {
        {"SELECT NEXTVAL(s)", "NEXTVAL changes a sequence."},
        {"SELECT next value for s", "NEXT VALUE FOR changes a sequence."},
        {"SELECT SETVAL(s, 100)", "SETVAL changes a sequence."},
        {"SELECT * FROM t WHERE a IN (SELECT a FROM u FOR UPDATE)",
         "SELECT … FOR UPDATE locks the rows that it reads."},
        {"SELECT * FROM t FOR SHARE SKIP LOCKED", "SELECT … FOR SHARE locks the rows that it reads."},
        {"SELECT * FROM t LOCK IN SHARE MODE", "SELECT … LOCK IN SHARE MODE locks the rows that it reads."},
    };
    for (const auto &[sql, reason] : cases)
        EXPECT_EQ(SQL::readOnlyViolation(sql), reason) << sql;
    for (const char *sql :
         {"SELECT t.for, t.lock FROM t", "EXPLAIN SELECT * FROM t FOR UPDATE", "SELECT * FROM t FOR SYSTEM_TIME ALL"})
        EXPECT_EQ(SQL::readOnlyViolation(sql), std::nullopt) << sql;
}

TEST(Rules, AStatementWithMoreVersionsThanAreReadGetsTheCautiousAnswer)
{
    const auto withVersions = [](int count) {
        QString sql = "SELECT * FROM t";
        for (int i = 0; i < count; ++i)
            sql += QString(" /*!%1 */").arg(50'000 + i);
        return sql;
    };
    const QString judged = withVersions(SQL::maxVersions), unjudged = withVersions(SQL::maxVersions + 1);
    EXPECT_EQ(SQL::readOnlyViolation(judged), std::nullopt);
    EXPECT_EQ(SQL::risk(judged).level, Level::none);
    EXPECT_NE(SQL::applyingDefaultLimit(judged, 9), judged);

    EXPECT_EQ(SQL::readOnlyViolation(unjudged), "This statement has too many version comments to tell what it does.");
    EXPECT_EQ(SQL::risk(unjudged).level, Level::destructive);
    EXPECT_EQ(SQL::applyingDefaultLimit(unjudged, 9), unjudged);
}

TEST(DefaultLimit, GoesWhereTheServerAcceptsIt)
{
    const std::pair<QString, QString> cases[] = {
        {" SELECT * FROM t ;; ", "SELECT * FROM t LIMIT 9"},
        {"SELECT * FROM t -- all", "SELECT * FROM t LIMIT 9 -- all"},
        {"SELECT * FROM t FOR UPDATE NOWAIT", "SELECT * FROM t LIMIT 9 FOR UPDATE NOWAIT"},
        {"SELECT * FROM t # a\nlock in share mode", "SELECT * FROM t LIMIT 9 # a\nlock in share mode"},
        {"SELECT * FROM t FOR SYSTEM_TIME ALL", "SELECT * FROM t FOR SYSTEM_TIME ALL LIMIT 9"},
        {"SELECT * FROM (SELECT a FROM t FOR UPDATE) x", "SELECT * FROM (SELECT a FROM t FOR UPDATE) x LIMIT 9"},
        {"SELECT /*!40001 SQL_NO_CACHE */ * FROM t", "SELECT /*!40001 SQL_NO_CACHE */ * FROM t LIMIT 9"},
    };
    for (const auto &[sql, limited] : cases)
        EXPECT_EQ(SQL::applyingDefaultLimit(sql, 9), limited);
    for (const char *sql : {"", "SELECT 1", "SELECT a FROM t UNION SELECT b FROM u", "SELECT a INTO @x FROM t",
                            "SELECT * FROM t WHERE id IN (SELECT id FROM u LIMIT 3)", "DELETE FROM t",
                            "SELECT * FROM t FETCH FIRST 3 ROWS ONLY", "SELECT * FROM t OFFSET 3 ROWS",
                            // Whatever was appended would be inside the quote or the comment.
                            "SELECT FROM'", "SELECT * FROM t WHERE a = \"b", "SELECT * FROM t /* note",
                            "SELECT * FROM t WHERE a = 'c:\\'", "SELECT * FROM `t"})
        EXPECT_EQ(SQL::applyingDefaultLimit(sql, 9), sql);
}
