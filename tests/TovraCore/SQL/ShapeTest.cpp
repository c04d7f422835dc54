#include "TovraCore/SQL/Shape.h"

#include "tests/support/Test.h"

using namespace tovra;

TEST(SQLShape, OnlyPlainSelectsGiveTableRows)
{
    for (const char *sql :
         {"SELECT * FROM t", "select a AS b, c + 1 FROM db.`t` x WHERE a IN (1, 2) ORDER BY a, c LIMIT 1, 5",
          "SELECT id, (SELECT COUNT(*) FROM u, v GROUP BY k) FROM t WHERE id IN (SELECT 1 UNION SELECT 2)",
          "SELECT t.group, 'JOIN', EXTRACT(YEAR FROM d), a FROM t USE INDEX (i, j) -- , u"})
        EXPECT_TRUE(SQL::selectsTableRows(sql)) << sql;

    for (const char *sql :
         {"SELECT 1", "SHOW COLUMNS FROM t", "SELECT t.* FROM t JOIN u USING (id)", "SELECT t.* FROM t, u",
          "SELECT t.* FROM (t, u)", "SELECT t.* FROM t USE INDEX FOR ORDER BY (i), u", "SELECT DISTINCT a FROM t",
          "SELECT id, a FROM t GROUP BY a", "SELECT id, ROUND(MAX(a)) FROM t", "SELECT * FROM t UNION SELECT * FROM t",
          "SELECT * FROM (SELECT id + 1 AS id FROM t) t", "WITH t AS (SELECT 1 AS id) SELECT * FROM t",
          "SELECT * FROM t FOR SYSTEM_TIME ALL", "SELECT DEFAULT(id), a FROM t",
          "SELECT * FROM t /*!50000 GROUP BY a */", "SELECT * FROM JSON_TABLE('[]', '$' COLUMNS (a INT PATH '$')) j"})
        EXPECT_FALSE(SQL::selectsTableRows(sql)) << sql;
}

TEST(SQLShape, AnythingUnfamiliarMayHaveSideEffects)
{
    for (const char *sql : {"SELECT UPPER(a), COUNT(*), 'f(x) :=' FROM t WHERE a IN (SELECT (1)) AND NOT (b)",
                            "UPDATE t SET a = (a + 1), b = DATE_ADD(NOW(), INTERVAL 1 DAY) WHERE id = @id"})
        EXPECT_FALSE(SQL::hasSideEffects(sql)) << sql;

    for (const char *sql : {"SELECT charge(id) FROM t", "SELECT shop.upper(a) FROM t", "SELECT `upper` (a) FROM t",
                            "SELECT @n := @n + 1 FROM t", "SELECT NEXT VALUE FOR s", "SELECT s.nextval",
                            "SELECT * FROM t FOR UPDATE", "SELECT 1 /*! + f() */"})
        EXPECT_TRUE(SQL::hasSideEffects(sql)) << sql;
}

TEST(SQLShape, FindsACountOfFoundRowsInAnyReading)
{
    for (const char *sql : {"SELECT SQL_CALC_FOUND_ROWS a FROM t", "select sql_calc_found_rows a from t",
                            "SELECT /*!40000 SQL_CALC_FOUND_ROWS */ a FROM t", "(SELECT SQL_CALC_FOUND_ROWS a FROM t)"})
        EXPECT_TRUE(SQL::countsFoundRows(sql)) << sql;
    for (const char *sql :
         {"SELECT a FROM t", "SELECT 'SQL_CALC_FOUND_ROWS' FROM t", "SELECT `SQL_CALC_FOUND_ROWS` FROM t",
          "SELECT a FROM t -- SQL_CALC_FOUND_ROWS", "SELECT FOUND_ROWS()"})
        EXPECT_FALSE(SQL::countsFoundRows(sql)) << sql;
}
