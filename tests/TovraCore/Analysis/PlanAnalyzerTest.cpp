#include "TovraCore/Analysis/PlanAnalyzer.h"

#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using namespace tovra::PlanAnalyzer;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

/// "Query(Sort(orders))".
QString outline(const PlanNode &node)
{
    QStringList children;
    for (const PlanNode &child : node.children)
        children << outline(child);
    return children.isEmpty() ? node.title : node.title + '(' + children.join(' ') + ')';
}

const QString events = "CREATE TABLE events (id INT PRIMARY KEY, code VARCHAR(20), flag INT, size INT);"
                       "INSERT INTO events SELECT seq, CONCAT('c', seq), seq % 4, seq % 5 FROM seq_1_to_3000;"
                       "ANALYZE TABLE events";

} // namespace

TEST(PlanAnalyzer, ReadsMySQLsPlans)
{
    const QString json = R"json({"query_block": {"cost_info": {"query_cost": "1.25"},
        "attached_subqueries": [{"query_block": {"union_result": {"query_specifications": [{"query_block": {"message": "No tables used"}}]}}}],
        "ordering_operation": {"using_filesort": true, "using_temporary_table": true, "cost_info": {"sort_cost": "12.5"},
            "nested_loop": [
                {"table": {"table_name": "c", "access_type": "ALL", "rows_examined_per_scan": 5000, "filtered": "10.00",
                    "cost_info": {"read_cost": "0.25", "eval_cost": "0.75"},
                    "attached_condition": "((`shop`.`c`.`age` > 3) and (`shop`.`c`.`email` = 'it\\'s'))"}},
                {"table": {"table_name": "o", "access_type": "ref", "key": "k", "ref": ["shop.c.id"], "filtered": "x"}},
                {"table": {"table_name": "d", "access_type": "index", "key": "i", "rows_examined_per_scan": 10000,
                    "materialized_from_subquery": {"query_block": {
                        "table": {"table_name": "small", "access_type": "ALL", "rows_examined_per_scan": 999}}}}}]}}})json";
    const QueryPlan plan = analyze(json, "SELECT 1 FROM orders o JOIN customers AS c", "shop", nullptr);

    ASSERT_EQ(outline(plan.root), "Query(Sort(c o d(Derived table(small))) Union(Union part))");
    const auto nodes = plan.root.flattened();
    EXPECT_EQ(plan.totalCost, 1.25);
    EXPECT_EQ(plan.root.id, std::ssize(nodes));
    EXPECT_EQ(nodes[1]->cost, 12.5);
    EXPECT_EQ(std::tuple(nodes[2]->id, nodes[2]->cost, nodes[2]->filtered), std::tuple(1, 1.0, 10.0));
    EXPECT_EQ(nodes[3]->detail, "Index lookup on k = shop.c.id");
    EXPECT_FALSE(nodes[3]->cost || nodes[3]->filtered);
    EXPECT_EQ(nodes.back()->detail, "No tables used");
    EXPECT_THAT(plan.warnings(),
                ElementsAre("Sort: sorts rows outside an index (filesort)", "Sort: builds a temporary table",
                            "Full scan of c: reads " + groupedRows(5000) + " rows each time",
                            "Scans the whole i index of d"));
    ASSERT_EQ(plan.advice.size(), 1);
    EXPECT_EQ(plan.advice[0].sql, "CREATE INDEX `idx_customers_email_age` ON `shop`.`customers` (`email`, `age`)");
    EXPECT_EQ(plan.advice[0].reason,
              "customers is read in full (" + groupedRows(5000) + " rows) to filter on email, age.");

    SchemaCatalog catalog;
    catalog.setTables("shop", {{.name = "customers", .columns = {{.name = "Email", .key = "MUL"}}}});
    EXPECT_THAT(analyze(json, "SELECT 1 FROM customers c", "shop", &catalog).advice, IsEmpty());
}

TEST(PlanAnalyzer, RefusesWhatIsNoPlan)
{
    for (const char *json : {"[]", R"({"query_block": 1})"})
        EXPECT_THAT(test::errorOf([&] { analyze(json, "", "", nullptr); }), test::Has("didn't return a JSON plan"));
    EXPECT_THAT(test::errorOf([] { analyze("{", "", "", nullptr); }), test::Has("isn't valid JSON"));
}

TEST(PlanAnalyzer, KeepsTheRepeatedKeysOfAnOlderMariaDB)
{
    const QString json = R"({"query_block": {
        "table": {"table_name": "a"},
        "block-nl-join": {"table": {"table_name": "b"}},
        "table": {"table_name": "c"}}})";
    EXPECT_EQ(outline(analyze(json, "", "", nullptr).root), "Query(a b c)");
}

TEST(PlanAnalyzer, ReadsMariaDBsPlans)
{
    test::TestDatabase database(events);
    const std::pair<QString, QString> cases[] = {
        {"SELECT 1", "Query"},
        {"SELECT * FROM events ORDER BY code", "Query(Sort(events))"},
        {"SELECT * FROM events a JOIN events b ON a.code = b.code ORDER BY b.size", "Query(Sort(a b))"},
        {"SELECT * FROM events a, events b WHERE a.id < b.id", "Query(a b)"},
        {"SELECT id FROM events a UNION SELECT size FROM events b", "Union(Union part(a) Union part(b))"},
        {"SELECT DISTINCT code, ROW_NUMBER() OVER (ORDER BY size) FROM events",
         "Query(Distinct(Window functions(events)))"},
        {"SELECT (SELECT MAX(size) FROM events b WHERE b.code = d.code) FROM (SELECT code FROM events a LIMIT 5) d",
         "Query(<derived3>(Derived table(a)) Subquery(b))"},
        {"DELETE FROM events WHERE size = 1", "Query(events)"},
    };
    for (const auto &[sql, expected] : cases)
        EXPECT_EQ(outline(explain(database.client(), sql, nullptr).root), expected) << sql;
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM events"), "3000");
    EXPECT_THAT(explain(database.client(), "SELECT code FROM events GROUP BY code", nullptr).warnings(),
                ElementsAre("Sort: sorts rows outside an index (filesort)", "Sort: builds a temporary table",
                            test::Has("Full scan of events")));

    // The server prints these quotes and backslashes into its JSON unescaped.
    for (const QString text : {R"('it\'s')", R"('"q" \\')"}) {
        const QueryPlan plan = explain(database.client(), "SELECT * FROM events WHERE code = " + text, nullptr);
        EXPECT_EQ(plan.root.children.at(0).condition, "`events`.`code` = " + text);
    }
}

TEST(IndexAdvice, AnUnindexedFilterIsReportedUntilTheIndexExists)
{
    test::TestDatabase database(events);
    const QString sql = "SELECT * FROM events e WHERE e.code = 'c7'";

    const QueryPlan before = explain(database.client(), sql, nullptr);
    EXPECT_THAT(before.warnings(), ElementsAre(test::Has("Full scan of e: reads ")));
    ASSERT_EQ(before.advice.size(), 1);
    EXPECT_THAT(before.advice[0].reason, test::Has("to filter on code. Each value matches about <0.1% of rows"));

    database.run(before.advice[0].sql);
    const QueryPlan after = explain(database.client(), sql, nullptr);
    EXPECT_THAT(after.warnings(), IsEmpty());
    EXPECT_THAT(after.advice, IsEmpty());
    EXPECT_EQ(after.root.children.at(0).detail, "Index lookup on idx_events_code = const");
}

TEST(IndexAdvice, SamplingDropsOnlyWhatWouldNotHelp)
{
    test::TestDatabase database(events);
    const IndexAdvice unmeasurable{"dropped", "", {"a"}};
    EXPECT_THAT(refine({{"events", "", {"flag"}}, {"events", "", {"size"}}, unmeasurable}, database.client()),
                ElementsAre(testing::Field(&IndexAdvice::reason, test::Has("about 20.0% of rows")), unmeasurable));
}

TEST(IndexAdvice, FindsTheColumnsThatAnIndexCanServe)
{
    const std::pair<QString, FilteredColumns> cases[] = {
        {"t.a > 1 and t.a = 2 and t.`b c` between 1 and 2 and t.d in (1,2) and t.e is null",
         {{"a", "d", "e"}, {"b c"}}},
        {"(`s`.`T`.`a` <=> 1) and (`s`.`t`.`b` like 'ab%') and (`s`.`t`.`c` <= 1)", {{"a"}, {"b", "c"}}},
        {"t.a <> 1 and t.b like '%x' and t.c is not null and lcase(t.d) = 'x' and u.e = 't.f = 1' and tt.g = 1", {}},
    };
    for (const auto &[condition, expected] : cases)
        EXPECT_EQ(filteredColumns(condition, "t"), expected) << condition;

    const QHash<QString, TableName> tables{{"x", {"a", "T1"}}, {"t1", {"a", "T1"}}, {"t`2", {"db", "t`2"}}};
    EXPECT_EQ(aliasMap("SELECT 1 FROM a.T1 X, `t``2` WHERE b", "db"), tables);
}
