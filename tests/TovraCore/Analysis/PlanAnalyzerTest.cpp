#include "TovraCore/Analysis/PlanAnalyzer.h"

#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

/// The names of the plan's table objects, and of its nodes built from tables, sorted: they are equal when every table
/// of the plan became exactly one node. A union's own result is the union's node; a table holding only a message is
/// none. `tables` counts MariaDB's objects under "table" that have no name.
struct TablesOfPlan
{
    QStringList tables;
    QStringList nodes;
    qsizetype unions = 0;
    qsizetype unionNodes = 0;
};

void collectTables(const QJsonValue &value, const QString &key, TablesOfPlan &found)
{
    const QJsonObject object = value.toObject();
    if (key == u"union_result" || key == u"recursive_union")
        ++found.unions;
    else if (object.contains("table_name") || (key == u"table" && value.isObject() && !object.contains("message")))
        found.tables << object["table_name"].toString("?");
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            collectTables(element, key, found);
    }
    for (auto member = object.begin(); member != object.end(); ++member)
        collectTables(member.value(), member.key(), found);
}

TablesOfPlan tablesOf(const QueryPlan &plan)
{
    TablesOfPlan found;
    collectTables(QJsonDocument::fromJson(plan.rawJSON.toUtf8()).object(), "", found);
    for (const PlanNode *node : plan.root.flattened()) {
        if (node->kind == PlanNode::Kind::table)
            found.nodes << node->title;
        found.unionNodes += node->title == u"Union";
    }
    found.tables.sort();
    found.nodes.sort();
    return found;
}

/// Every table object of the plan is one node.
void expectEveryTableOnce(const QueryPlan &plan)
{
    const TablesOfPlan found = tablesOf(plan);
    EXPECT_FALSE(found.tables.isEmpty()) << plan.rawJSON;
    EXPECT_EQ(found.nodes, found.tables) << plan.rawJSON;
    EXPECT_EQ(found.unionNodes, found.unions) << plan.rawJSON;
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

TEST(PlanAnalyzer, EveryTableOfMariaDBsPlansIsANode)
{
    test::TestDatabase database(
        events
        + ";CREATE TABLE items (id INT PRIMARY KEY, events_id INT, price INT, note VARCHAR(20), KEY (price));"
          "INSERT INTO items SELECT seq, seq % 2000, IF(seq % 13, seq % 11, NULL), CONCAT('n', seq % 500)"
          " FROM seq_1_to_5000;"
          "ANALYZE TABLE items;"
          "CREATE VIEW by_flag AS SELECT flag, COUNT(*) AS n, MAX(size) AS biggest FROM events GROUP BY flag");
    const QString forms[] = {
        // Grouping views, materialized beside the join's buffer or looked up by a key of their own.
        "SELECT * FROM by_flag v, items i WHERE v.n < i.price",
        "SELECT * FROM items i STRAIGHT_JOIN by_flag v ON v.biggest > i.price WHERE i.note > 'n4'",
        "SELECT * FROM by_flag v, items i WHERE v.flag = i.price",
        // Semi-joins and subqueries that MariaDB materializes.
        "SELECT * FROM events WHERE flag IN (SELECT MAX(price) FROM items GROUP BY note)",
        "SELECT * FROM events WHERE id NOT IN (SELECT events_id FROM items WHERE note = 'n7')",
        "SELECT * FROM events WHERE (flag, size) NOT IN (SELECT price, events_id FROM items WHERE note > 'n1')",
        "SELECT size IN (SELECT id FROM items) FROM events",
        "SELECT * FROM events WHERE flag IN (SELECT n FROM by_flag WHERE n > 3)",
        "SELECT DISTINCT code FROM events WHERE size IN (SELECT price FROM items WHERE note = 'n1')",
        // A NULL on the outer side makes the subquery read its table in full.
        "SELECT e.flag NOT IN (SELECT i.price FROM items i JOIN events x ON x.id = i.id WHERE x.code = e.code) "
        "FROM events e",
        // Updates and deletes.
        "UPDATE events SET id = id + 10000 WHERE id > 10",
        "UPDATE events SET flag = 5 WHERE size = 3 ORDER BY code LIMIT 4",
        "DELETE FROM events WHERE flag IN (SELECT price FROM items WHERE note = 'n2')",
        "DELETE e FROM events e JOIN items i ON e.id = i.events_id WHERE i.note = 'n3'",
        // Joins, unions and the rest.
        "SELECT * FROM events a STRAIGHT_JOIN items b ON a.size < b.price WHERE a.flag = 1",
        "SELECT * FROM events a LEFT JOIN items b ON b.note = a.code WHERE a.flag = 3",
        "SELECT flag, (SELECT COUNT(*) FROM items i WHERE i.price = e.flag) FROM events e",
        "SELECT * FROM events WHERE flag IN (SELECT price FROM items WHERE id < 9 UNION SELECT size FROM events)",
        "WITH RECURSIVE r AS (SELECT 1 AS n UNION ALL SELECT n + 1 FROM r WHERE n < 10) SELECT * FROM r",
        "SELECT flag, SUM(size) OVER (PARTITION BY flag ORDER BY code) FROM events ORDER BY size",
        "SELECT flag, GROUP_CONCAT(code ORDER BY size) FROM events GROUP BY flag",
        "SELECT * FROM (SELECT flag, COUNT(*) n FROM events GROUP BY flag) d "
        "JOIN (SELECT price, COUNT(*) m FROM items GROUP BY price) e ON d.flag = e.price",
    };
    QString plans;
    for (const QString &sql : forms) {
        SCOPED_TRACE(sql.toStdString());
        const QueryPlan plan = explain(database.client(), sql, nullptr);
        expectEveryTableOnce(plan);
        plans += plan.rawJSON;
    }
    for (const char *shape : {"block-nl-join", "materialized", "materialization", "buffer", "full-scan-on-null_key",
                              "expression_cache", "read_sorted_file", "recursive_union", "union_result",
                              "window_functions_computation", "temporary_table", "filesort"})
        EXPECT_THAT(plans, test::Has('"' + QString(shape) + "\": {")) << "no form shows " << shape;

    const auto warnings = [&](const QString &sql) {
        return analyze(database.value("EXPLAIN FORMAT=JSON " + sql), sql, database.name(), nullptr);
    };
    EXPECT_THAT(warnings(forms[0]).warnings(), testing::Contains(test::Has("Full scan of events")));
    EXPECT_THAT(warnings(forms[1]).warnings(), testing::Contains(test::Has("Full scan of events")));
    EXPECT_THAT(warnings(forms[3]).warnings(), testing::Contains(test::Has("Full scan of items")));
    const QueryPlan notIn = warnings(forms[4]);
    EXPECT_THAT(notIn.warnings(), testing::Contains(test::Has("Full scan of items")));
    EXPECT_THAT(notIn.advice, testing::Contains(testing::Field(&IndexAdvice::columns, ElementsAre("note"))));
    const std::pair<int, QString> outlines[] = {
        {1, "Query(i <derived2>(Derived table(Sort(events))))"},
        {4, "Query(events Subquery(items))"},
        {9, "Query(e Subquery(i x))"},
        {10, "Query(events)"},
    };
    for (const auto &[form, expected] : outlines)
        EXPECT_EQ(outline(warnings(forms[form]).root), expected) << forms[form];
}

TEST(PlanAnalyzer, EveryTableOfMySQLsPlansIsANode)
{
    const auto table = [](const char *name, int rows = 5000, const char *condition = nullptr) {
        QString object =
            QString(R"({"table_name": "%1", "access_type": "ALL", "rows_examined_per_scan": %2)").arg(name).arg(rows);
        if (condition)
            object += QString(R"(, "attached_condition": "%1")").arg(condition);
        return object + '}';
    };
    const auto subqueries = [&](const char *name) {
        return QString(R"([{"dependent": true, "cacheable": false, "query_block": {"select_id": 2, "table": %1}}])")
            .arg(table(name));
    };
    const std::pair<QString, QString> forms[] = {
        // Window functions: the window sorts, and the rows wait in a buffer.
        {"SELECT a, SUM(b) OVER (PARTITION BY a ORDER BY c) FROM t1",
         R"({"query_block": {"select_id": 1, "cost_info": {"query_cost": "304.75"}, "windowing": {
            "windows": [{"name": "<unnamed window>", "using_filesort": true, "filesort_key": ["`a`", "`c`"],
                         "functions": ["sum"]}],
            "cost_info": {"sort_cost": "3000.00"},
            "buffer_result": {"using_temporary_table": true, "table": )"
             + table("t1") + "}}}}"},
        {"SELECT a, ROW_NUMBER() OVER w FROM t1 JOIN t2 ON t2.id = t1.a WINDOW w AS (ORDER BY t2.b) ORDER BY a",
         R"({"query_block": {"select_id": 1, "ordering_operation": {"using_filesort": true, "windowing": {
            "windows": [{"name": "w", "using_temporary_table": true, "using_filesort": true}],
            "buffer_result": {"using_temporary_table": true, "nested_loop": [{"table": )"
             + table("t1") + R"(}, {"table": {"table_name": "t2", "access_type": "eq_ref", "key": "PRIMARY"}}]}}}}})"},
        // GROUP_CONCAT and DISTINCT aggregates.
        {"SELECT a, GROUP_CONCAT(c ORDER BY b) FROM t1 GROUP BY a",
         R"({"query_block": {"select_id": 1, "grouping_operation": {"using_filesort": true,
            "buffer_result": {"using_temporary_table": true, "table": )"
             + table("t1") + "}}}}"},
        {"SELECT COUNT(DISTINCT a), COUNT(DISTINCT b) FROM t1",
         R"({"query_block": {"select_id": 1, "buffer_result": {"using_temporary_table": true, "table": )"
             + table("t1", 5000, "(`shop`.`t1`.`c` = 'x')") + "}}}"},
        // Subqueries in every clause.
        {"SELECT (SELECT MAX(b) FROM t2) FROM t1 HAVING (SELECT 1 FROM t3) ORDER BY (SELECT 1 FROM t4)",
         R"({"query_block": {"select_id": 1, "table": )" + table("t1") + R"(, "select_list_subqueries": )"
             + subqueries("t2") + R"(, "having_subqueries": )" + subqueries("t3") + R"(, "order_by_subqueries": )"
             + subqueries("t4") + R"(, "group_by_subqueries": )" + subqueries("t5") + "}}"},
        {"SELECT * FROM t1 WHERE a IN (SELECT b FROM t2) AND EXISTS (SELECT 1 FROM t3 WHERE t3.a = t1.a)",
         R"({"query_block": {"select_id": 1, "nested_loop": [{"table": )" + table("t1")
             + R"(}, {"table": {"table_name": "<subquery2>", "access_type": "eq_ref", "key": "<auto_distinct_key>",
            "materialized_from_subquery": {"using_temporary_table": true, "query_block": {"table": )"
             + table("t2") + R"(}}}}], "attached_subqueries": )" + subqueries("t3")
             + R"(, "optimized_away_subqueries": )" + subqueries("t4") + "}}"},
        // Statements that write.
        {"UPDATE t1 SET a = (SELECT MAX(b) FROM t2) WHERE c = 'x'",
         R"json({"query_block": {"select_id": 1, "table": {"update": true, "table_name": "t1", "access_type": "ALL",
            "rows_examined_per_scan": 5000, "attached_condition": "(`shop`.`t1`.`c` = 'x')"},
            "update_value_subqueries": )json"
             + subqueries("t2") + "}}"},
        {"INSERT INTO t3 SELECT DISTINCT * FROM t1 JOIN t2",
         R"({"query_block": {"select_id": 1, "table": {"insert": true, "table_name": "t3", "access_type": "ALL"},
            "insert_from": {"duplicates_removal": {"using_temporary_table": true, "nested_loop": [{"table": )"
             + table("t1") + R"(}, {"table": )" + table("t2") + R"(}]}}}})"},
        // Unions, also inside a derived table.
        {"SELECT * FROM (SELECT a FROM t1 UNION SELECT a FROM t2) d",
         R"({"query_block": {"select_id": 1, "table": {"table_name": "d", "access_type": "ALL",
            "materialized_from_subquery": {"using_temporary_table": true, "query_block": {"union_result": {
                "using_temporary_table": true, "table_name": "<union2,3>", "access_type": "ALL",
                "query_specifications": [{"dependent": false, "query_block": {"select_id": 2, "table": )"
             + table("t1") + R"(}}, {"dependent": false, "query_block": {"select_id": 3, "table": )" + table("t2")
             + "}}]}}}}}}"},
    };
    for (const auto &[sql, json] : forms) {
        SCOPED_TRACE(sql.toStdString());
        expectEveryTableOnce(analyze(json, sql, "shop", nullptr));
    }

    const QueryPlan window = analyze(forms[0].second, forms[0].first, "shop", nullptr);
    EXPECT_EQ(outline(window.root), "Query(Window functions(t1))");
    EXPECT_THAT(window.warnings(),
                ElementsAre("Window functions: sorts rows outside an index (filesort)",
                            "Window functions: builds a temporary table", test::Has("Full scan of t1")));
    EXPECT_EQ(outline(analyze(forms[1].second, "", "", nullptr).root), "Query(Sort(Window functions(t1 t2)))");
    EXPECT_EQ(outline(analyze(forms[4].second, "", "", nullptr).root),
              "Query(t1 Subquery(t2) Subquery(t5) Subquery(t3) Subquery(t4))");
    EXPECT_EQ(outline(analyze(forms[5].second, "", "", nullptr).root),
              "Query(t1 <subquery2>(Derived table(t2)) Subquery(t4) Subquery(t3))");
    const QueryPlan distinct = analyze(forms[3].second, forms[3].first, "shop", nullptr);
    ASSERT_EQ(distinct.advice.size(), 1);
    EXPECT_EQ(distinct.advice[0].sql, "CREATE INDEX `idx_t1_c` ON `shop`.`t1` (`c`)");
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
