#include "TovraCore/SQL/Formatter.h"

#include "TovraCore/Platform/Files.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;

namespace {

void expectFormats(std::initializer_list<std::pair<QString, QString>> cases)
{
    for (const auto &[sql, formatted] : cases) {
        EXPECT_EQ(SQLFormatter::format(sql), formatted);
        EXPECT_EQ(SQLFormatter::format(formatted), formatted);
    }
}

} // namespace

TEST(Formatter, PutsEachClauseOnItsLine)
{
    expectFormats({
        {"", ""},
        {"select a,b from t where x<=1 and y!=2 limit 1 offset 2",
         "SELECT a, b\nFROM t\nWHERE x <= 1\n  AND y != 2\nLIMIT 1\nOFFSET 2;"},
        {"SELECT count(*) FROM t WHERE id IN (SELECT id FROM u WHERE a BETWEEN 1 AND 5) ORDER BY 1",
         "SELECT COUNT(*)\nFROM t\nWHERE id IN (\n  SELECT id\n  FROM u\n  WHERE a BETWEEN 1 AND 5)\nORDER BY 1;"},
        {"select a from t left outer join u on t . id=u.id having count(*)>1;; update t set a=1",
         "SELECT a\nFROM t\nLEFT OUTER JOIN u ON t.id = u.id\nHAVING COUNT(*) > 1;\n\nUPDATE t\nSET a = 1;"},
        {"insert into t(a) values (now()) on duplicate key update a=values(a)",
         "INSERT INTO t(a)\nVALUES (NOW())\nON DUPLICATE KEY UPDATE a =\nVALUES(a);"},
        {"SELECT 1 -- note\nFROM t)) where(a", "SELECT 1 -- note\n\nFROM t))\nWHERE(a;"},
    });
}

TEST(Formatter, KeepsTheMeaningAndEveryComment)
{
    expectFormats({
        {"select 'x( y',@v,@@session.a,@w:=:limit,x'0A',1e-5,.5,1--1,t.order",
         "SELECT 'x( y', @v, @@session.a, @w := :limit, x'0A', 1e-5, .5, 1 --1, t.order;"},
        {"drop user 'a'@'%',b@localhost", "DROP user 'a'@'%', b@localhost;"},
        {"select max.a from max,view join end on duplicate=1",
         "SELECT max.a\nFROM max, view\nJOIN end ON duplicate = 1;"},
        {"select 1 -- one", "SELECT 1; -- one"},
        {"create table t -- copy\nselect 1", "CREATE TABLE t -- copy\nSELECT 1;"},
        {"-- head\n\nselect 1;\n/* tail */", "-- head\n\nSELECT 1;\n\n/* tail */"},
        {"DELIMITER $$\nselect 1$$\nDELIMITER ;\nselect 'open ",
         "DELIMITER $$\n\nSELECT 1$$\n\nDELIMITER ;\n\nSELECT 'open "},
        {"select 1; DELIMITER //\nselect 2", "select 1; DELIMITER //\nselect 2"},
    });
}

TEST(Formatter, FormattingAgainChangesNothing)
{
    for (const char *sql :
         {"x# ", "SELECT 1 /* a */ ", "SELECT 1 /* a */;", "SELECT NOt.b", "SELECT a FROM.x",
          "select 1 -- a\n-- b\n;\nselect 2 # c\n/* d */",
          "DELIMITER /*!*/;\nSELECT 1/*!*/;\nSELECT 2 /* a */ /*!*/;\nDELIMITER ;",
          "DELIMITER 'abcd'\nSELECT 1'abcd'\nSELECT 'x' 'abcd'", "DELIMITER //\nSELECT 1 /* a *///"}) {
        const QString once = SQLFormatter::format(sql);
        EXPECT_EQ(SQLFormatter::format(once), once) << sql;
    }
    EXPECT_EQ(SQLFormatter::format("DELIMITER /*!*/;\nselect 1/*!*/;"), "DELIMITER /*!*/;\n\nSELECT 1/*!*/;");
}

TEST(Formatter, TheFormattedSampleBuildsTheSameShop)
{
    test::TestDatabase original;
    original.loadSample();
    test::TestDatabase formatted(SQLFormatter::format(Files::read(test::sourcePath("tools/sample/shop.sql"))));
    for (const char *query : {"SELECT * FROM customers", "SELECT * FROM orders", "SELECT * FROM monthly_revenue"})
        EXPECT_EQ(formatted.rows(query), original.rows(query));
}
