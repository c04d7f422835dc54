#include "TovraCore/AI/SQLAssistant.h"

#include "TovraCore/Catalog/SchemaCatalog.h"
#include "tests/support/ScriptedProvider.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {

using namespace SQLAssistant;

namespace {

QString fenced(const QString &sql)
{
    return "Try this:\n```sql\n" + sql + "\n```\nDone.";
}

} // namespace

TEST(SQLAssistant, RepairsAQueryThatTheServerRejects)
{
    TestDatabase db("CREATE TABLE customers (id INT PRIMARY KEY, email TEXT)");
    const ScriptedProvider provider({{fenced("SELECT mail FROM customers")}, {fenced("SELECT email FROM customers;")}});
    const QString schema = schemaContext(SchemaCatalog::load(db.client(), db.name()), "", 1000);
    QMap<int, QString> shown;

    const Outcome outcome = generateValidated(
        provider.config(), SQLAssistant::system("", schema, db.name()), {.text = "all emails"}, 2,
        [&](const QString &sql) { return check(db.client(), sql); },
        [&](const QString &text, int attempt) { shown[attempt] = text; });

    EXPECT_EQ(outcome, (Outcome{fenced("SELECT email FROM customers;"), "SELECT email FROM customers;", 2, true}));
    EXPECT_EQ(shown.values(), (QStringList{fenced("SELECT mail FROM customers"), outcome.reply}));
    const QJsonArray messages = JSON::parse(provider.chats().at(1).body)["messages"].toArray();
    ASSERT_EQ(messages.size(), 4);
    EXPECT_THAT(messages[0]["content"].toString(), Has("Schema:\nTABLE customers(id int(11) PK NOT NULL, email text)"));
    EXPECT_EQ(messages[1]["content"].toString(), "Write a MySQL query for: all emails");
    EXPECT_THAT(messages[3]["content"].toString(), Has("MySQL rejected that query:\nUnknown column 'mail'"));
}

TEST(SQLAssistant, StopsAskingWhenRepairsRunOutOrCannotBeChecked)
{
    const QString query = fenced("SELECT 1");
    const std::tuple<QString, int, Outcome> cases[] = {
        {query, 2, {query, "SELECT 1", 3, false, "no"}},
        {query, 0, {query, "SELECT 1", 1, false, "no"}},
        {query, -1, {}},
        {"Sorry.", 5, {"Sorry.", std::nullopt, 2, std::nullopt, "no"}},
        {fenced("DELETE FROM t"), 5, {fenced("DELETE FROM t"), "DELETE FROM t", 2, std::nullopt, "no"}},
    };
    for (const auto &[repair, maxRepairs, expected] : cases) {
        const ScriptedProvider provider({{query}, {repair}});
        const auto reject = [](const QString &) { return Verdict{false, "no"}; };
        EXPECT_EQ(generateValidated(provider.config(), "", {}, maxRepairs, reject, {}), expected)
            << repair << maxRepairs;
        EXPECT_EQ(provider.chats().size(), expected.attempts);
    }
}

TEST(SQLAssistant, TheCheckWritesNothingAndLeavesTheUsersTransactionOpen)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2); CREATE SEQUENCE s NOCACHE;"
                    "CREATE TABLE audit (a INT) ENGINE = MyISAM");
    db.client().query(
        "CREATE FUNCTION f() RETURNS INT DETERMINISTIC BEGIN INSERT INTO audit VALUES (1); RETURN 1; END");
    db.run("START TRANSACTION; INSERT INTO t VALUES (3)");

    EXPECT_EQ(check(db.client(), "SELECT * FROM t"), Verdict{true});
    for (const char *sql : {"SELECT * FROM t WHERE id = f()", "SELECT * FROM (SELECT NEXTVAL(s) n) d JOIN t ON id = n"})
        EXPECT_EQ(check(db.client(), sql), Verdict()) << sql;

    EXPECT_EQ(db.value("SELECT COUNT(*) FROM t"), "3");
    db.run("ROLLBACK");
    EXPECT_EQ(db.rows("SELECT (SELECT COUNT(*) FROM t), (SELECT COUNT(*) FROM audit), NEXTVAL(s)"),
              QStringList{"2|0|1"});

    db.run("LOCK TABLES t WRITE");
    EXPECT_EQ(check(db.client(), "SELECT * FROM t"), Verdict());
}

TEST(SQLAssistant, FindsTheFirstSQLBlock)
{
    const std::pair<const char *, std::optional<QString>> cases[] = {
        {"Before\n```SQL \r\nSELECT 1\r\n```\nafter\n```sql\nSELECT 2\n```", "SELECT 1"},
        {"Here: ```\nSELECT `a`\n```", "SELECT `a`"},
        {"```text title=plan\nnotes\n```\nDROP the idea.\n```mysql\nSELECT 1\n```", "SELECT 1"},
        {"Not ```SELECT 0```\nbut\n```sql\nSELECT 1\n```", "SELECT 1"},
        {"In a ```sql block, as asked:\n```sql\nSELECT 1\n```", "SELECT 1"},
        {"```python\nprint()\n```\nprose\n```json\n{}\n```", std::nullopt},
        {"```sql\n\n```", std::nullopt},
        {"```sql\nDELETE FROM t", std::nullopt},
    };
    for (const auto &[reply, sql] : cases)
        EXPECT_EQ(extractSQL(reply), sql) << reply;
}

TEST(SQLAssistant, ChecksOnlySinglePlainQueries)
{
    EXPECT_TRUE(isValidatable("WITH c AS (SELECT 1) SELECT * FROM c;"));
    for (const char *sql :
         {"SELECT 1; SELECT 2", "ANALYZE SELECT 1", "UPDATE t SET a = 1", "WITH c AS (SELECT 1) DELETE FROM t", ""})
        EXPECT_FALSE(isValidatable(sql)) << sql;
}

TEST(SQLAssistant, SpendsTheSchemaBudgetOnTheTablesInQuestion)
{
    SchemaCatalog catalog;
    catalog.currentSchema = "shop";
    const std::vector<ColumnInfo> columns{{.name = "id", .type = "int", .key = "PRI"},
                                          {.name = "c", .type = "int", .nullable = true}};
    catalog.setTables("shop", {{.name = "a_wide", .columns = columns},
                               {.name = "b", .isView = true},
                               {.name = "ord_items", .columns = columns},
                               {.name = "Orders_2024",
                                .estimatedRows = 1200,
                                .columns = columns,
                                .foreignKeys = {{.columns = {"c"}, .refTable = "customers", .refColumns = {"id"}}}},
                               {.name = "z z", .estimatedRows = 0}});

    EXPECT_EQ(schemaContext(catalog, "ord ORDERS `z z` 'a_wide'", 110),
              "TABLE Orders_2024(id int PK NOT NULL, c int) FK(c→customers.id) ~1200 rows\nTABLE z z()\nVIEW b()\n"
              "Other tables (columns omitted): a_wide, ord_items\n");
}

} // namespace tovra::test
