#include "TovraCore/Completion/CompletionEngine.h"
#include "TovraCore/Completion/Vocabulary.h"
#include "TovraCore/SQL/Quoting.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using Context = CompletionContext::Kind;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TableInfo table(const QString &name, const QStringList &columns, std::vector<ForeignKey> keys = {})
{
    TableInfo info{.schema = "shop", .name = name, .foreignKeys = std::move(keys)};
    for (const QString &column : columns)
        info.columns.push_back({.name = column, .type = "int", .key = column == "id" ? "PRI" : ""});
    return info;
}

CompletionEngine engineFor(std::vector<TableInfo> tables)
{
    CompletionEngine engine;
    engine.catalog.schemas = {"crm", "mysql", "shop"};
    engine.catalog.currentSchema = "shop";
    engine.catalog.setTables("shop", std::move(tables));
    engine.catalog.setTables("crm", {{.schema = "crm", .name = "people", .columns = {{.name = "id"}}}});
    return engine;
}

CompletionEngine shop()
{
    TableInfo orders = table("orders", {"id", "status", "to"});
    orders.estimatedRows = 1234;
    orders.columns[0].extra = "auto_increment";
    orders.columns[1].type = "enum('new','it''s')";
    return engineFor({table("customers", {"id", "status"}), table("my table", {"a"}), orders});
}

/// The cursor is at the "|", or else at the end.
CompletionResult at(const CompletionEngine &engine, QString text)
{
    const qsizetype cursor = text.contains('|') ? text.indexOf('|') : text.size() + 1;
    return engine.complete(text.remove('|'), cursor);
}

QStringList inserts(const CompletionResult &result, std::optional<Completion::Kind> kind = std::nullopt)
{
    QStringList texts;
    for (const Completion &item : result.items) {
        if (!kind || item.kind == kind)
            texts << item.insert;
    }
    return texts;
}

} // namespace

TEST(Completion, RecognisesTheContextAndWhatToReplace)
{
    const std::tuple<QString, Context, QString> cases[] = {
        {"", Context::statementStart, ""},
        {"SELECT 1; ", Context::statementStart, ""},
        {"SELECT 1;\nse|; SELECT 2", Context::statementStart, "se"},
        {"SELECT * FROM orders, cu", Context::table, "cu"},
        {"SELECT * FROM `my ta", Context::table, "`my ta"},
        {"SELECT * FROM `", Context::table, "`"},
        {"SELECT * FROM orders AS o ", Context::afterTable, ""},
        {"SELECT * FROM shop.orders o ", Context::general, ""},
        {"use ", Context::schema, ""},
        {"INSERT INTO orders (", Context::column, ""},
        {"SELECT * FROM orders ORDER BY id DESC, ", Context::column, ""},
        {"SELECT '😀', o.st| FROM orders o", Context::qualified, "st"},
    };
    for (const auto &[text, context, replaced] : cases) {
        const CompletionResult result = at(shop(), text);
        EXPECT_EQ(result.context.kind, context) << text;
        EXPECT_EQ(text.mid(result.replace.location, result.replace.length), replaced) << text;
    }
}

TEST(Completion, OffersTheBestItemsFirst)
{
    const std::pair<QString, QStringList> cases[] = {
        {"Sel", {"SELECT ", "SELECT * FROM customers LIMIT 100", "SELECT COUNT(*) FROM ", "SHOW PROCESSLIST "}},
        {"SELECT * FROM ", {"orders", "`my table`", "customers", "crm", "shop"}},
        {"SELECT * FROM CRM.", {"people"}},
        {"USE ", {"crm", "shop", "mysql"}},
        {"SELECT O.| FROM customers, orders o", {"id", "`to`", "status"}},
        {"SELECT | FROM orders", {"id", "`to`", "status", "id, status, `to`", "orders"}},
        {"SELECT all| FROM orders o JOIN customers", {"o.id, o.status, o.`to`", "customers.id, customers.status"}},
        {"SELECT * FROM orders o JOIN customers c ON st", {"c.status", "o.status"}},
        {"SELECT stat", {"status"}},
        {"UPDATE customers SET ", {"id = ", "status = "}},
        {"SELECT * FROM orders WHERE id IN (" + QString("1, ").repeated(20'000) + "2) AND status = ", {"'new'"}},
        {"INSERT INTO orders ", {"(status, `to`) VALUES ("}},
        {"SELECT DISTINCT a>=@v, t.b AS x, COUNT(*) n FROM t GROUP BY ", {"a >= @v, t.b", "n", "x"}},
        {"SELECT COUNT(*) AS 'n m', SUM(a) FROM t ORDER BY ", {"`n m`", "SUM(a)"}},
        {"SELECT * FROM customers, orders WHERE status <=> ", {"'new'", "'it''s'"}},
        {"SELECT * FROM orders o WHERE o.status IN ('new', it", {"'it''s'"}},
        {"WITH x AS (SELECT t.`id`, name AS n FROM t), y (a) AS (SELECT 1) SELECT x.", {"n", "id"}},
        {"WITH RECURSIVE x AS (SELECT 1), orders (a) AS (SELECT b) SELECT | FROM orders", {"a"}},
    };
    for (const auto &[text, best] : cases)
        EXPECT_EQ(inserts(at(shop(), text)).mid(0, best.size()), best) << text;

    for (const char *text : {"SELECT * FROM orders WHERE status >= ", "SELECT * FROM orders WHERE LOWER(status) = ",
                             "SELECT * FROM orders, customers c WHERE c.status = "})
        EXPECT_FALSE(inserts(at(shop(), text)).contains("'new'")) << text;
    EXPECT_THAT(at(shop(), "SELECT x.").items, IsEmpty());
    EXPECT_THAT(at(shop(), "SELECT * FROM ord").items,
                ElementsAre(Completion{"orders", "orders", Completion::Kind::table, "table · ~1.2K rows", 1100}));
    EXPECT_THAT(at(shop(), "SELECT orders.id").items,
                ElementsAre(Completion{"id", "id", Completion::Kind::column, "int · PK — orders", 1305}));
}

TEST(Completion, JoinsComeFromKeysAndFromNames)
{
    TableInfo view = table("report", {"box_id", "sku"});
    view.isView = true;
    const CompletionEngine engine = engineFor({
        table("boxes", {"id", "owner", "category_id", "sku", "name"}, {{"k", {"owner"}, "crm", "people", {"id"}}}),
        table("categories", {"id", "name"}),
        table("2nd", {"box_id"}),
        table("team_orders", {"box_id", "sku"}, {{"k", {"box_id", "sku"}, "shop", "boxes", {"id", "sku"}}}),
        table("labels", {"box_id"}, {{"k", {"box_id"}, "shop", "boxes", {"id"}}}),
        view,
    });
    QStringList joins;
    for (const Completion &item : at(engine, "SELECT * FROM boxes C left join ").items) {
        if (item.kind == Completion::Kind::join)
            joins << QString::number(item.score) + ' ' + item.insert + " -- " + item.detail;
    }
    EXPECT_THAT(
        joins, ElementsAre("1010 crm.people p ON p.id = C.owner -- foreign key",
                           "1005 labels l ON l.box_id = C.id -- referenced by labels",
                           "1005 team_orders to1 ON to1.box_id = C.id AND to1.sku = C.sku -- referenced by team_orders",
                           "990 categories c2 ON c2.id = C.category_id -- category_id → categories.id",
                           "985 `2nd` t ON t.box_id = C.id -- 2nd.box_id → id",
                           "985 team_orders to12 ON to12.box_id = C.id -- team_orders.box_id → id",
                           "960 team_orders to13 ON to13.sku = C.sku -- same column name"));

    const QStringList clauses = inserts(at(engine, "SELECT * FROM boxes "), Completion::Kind::join);
    EXPECT_EQ(clauses.front(), "JOIN crm.people p ON p.id = boxes.owner");
    EXPECT_EQ(clauses.filter("LEFT JOIN ").size(), 6);
}

TEST(Completion, ALargeDatabaseIsCutToTheBest)
{
    std::vector<TableInfo> tables;
    for (int i = 999; i >= 700; --i)
        tables.push_back(table("t" + QString::number(i), {"tenant_id", "c" + QString::number(i)}));
    const CompletionEngine engine = engineFor(tables);

    const CompletionResult result = at(engine, "SELECT * FROM t999 x JOIN ");
    ASSERT_EQ(result.items.size(), 60);
    EXPECT_EQ(inserts(result, Completion::Kind::join).size(), 40);
    EXPECT_EQ(result.items.front().label, "t700 t ON t.tenant_id = x.tenant_id");
    EXPECT_EQ(result.items.back().label, "t719");
    EXPECT_THAT(inserts(at(engine, "SELECT c800")), ElementsAre("c800"));
    EXPECT_THAT(inserts(at(engine, "SELECT c799")), IsEmpty());
}

TEST(Completion, FuzzyMatchAndCompactCounts)
{
    const std::tuple<QString, QString, std::optional<int>> matches[] = {
        {"id", "id", 400},      {"", "a", 300},       {"ord", "order by", 300},   {"ord", "sort__order", 220},
        {"ui", "user_id", 200}, {"mx", "max", 100},   {"x", "max", std::nullopt}, {"ord", "dor", std::nullopt},
        {"b_c", "a_b_c", 100},  {"ac", "a_b_c", 100},
    };
    for (const auto &[query, candidate, bonus] : matches)
        EXPECT_EQ(CompletionEngine::match(query, candidate), bonus) << query << " in " << candidate;
    const std::pair<qint64, QString> counts[] = {{-1500, "-1500"},     {999, "999"},        {1000, "1.0K"},
                                                 {999'999, "1000.0K"}, {2'500'000, "2.5M"}, {1'000'000'000, "1.0B"}};
    for (const auto &[count, text] : counts)
        EXPECT_EQ(CompletionEngine::compact(count), text);
}

TEST(Completion, WorksWithARealCatalog)
{
    test::TestDatabase database;
    database.loadSample();
    const CompletionEngine engine{SchemaCatalog::load(database.client(), database.name())};

    const QString opening = "SELECT COUNT(*) FROM orders o JOIN ";
    const QStringList joins = inserts(at(engine, opening), Completion::Kind::join);
    EXPECT_EQ(joins.value(0), "customers c ON c.id = o.customer_id");
    for (const QString &join : joins)
        EXPECT_EQ(test::errorOf([&] { database.value(opening + join); }), "") << join;
    EXPECT_THAT(inserts(at(engine, "SELECT * FROM orders WHERE status = ")).mid(0, 5),
                ElementsAre("'pending'", "'paid'", "'shipped'", "'delivered'", "'cancelled'"));
}

TEST(Completion, AnswersAtEveryOffsetOfAwkwardScripts)
{
    const CompletionEngine engine = shop();
    for (const QString script : {
             "WITH RECURSIVE `a``b` (x, (y) AS (SELECT AS, DISTINCT, . FROM), c AS ( SELECT `a``b`. FROM , ,orders",
             "-- 😀\n\nDELIMITER $$\nINSERT INTO shop.orders AS (IN ( , ) = <=> $$\n/* x */\nDELIMITER ;\n;; SELECT ) "
             "ORDER BY",
             "SELECT *\n\nSELECT o.status IN ('a', \"b FROM orders o JOIN `my table` JOIN . `",
         }) {
        for (qsizetype cursor = 0; cursor <= script.size(); ++cursor) {
            for (const QString &text : {script, script.left(cursor)}) {
                const auto [location, length] = engine.complete(text, cursor).replace;
                ASSERT_TRUE(location >= 0 && length >= 0 && location + length == cursor) << text << " at " << cursor;
            }
        }
    }
}

TEST(Completion, QuotesEveryNameThatTheServerWouldMisread)
{
    test::TestDatabase database;
    for (const QString &word : database.rows("SELECT LOWER(WORD) FROM information_schema.KEYWORDS")) {
        const QString sql = "SELECT 0, " + completion::quote(word) + " FROM (SELECT 7 AS " + SQL::ident(word) + ") t";
        EXPECT_EQ(test::errorOf([&] { EXPECT_EQ(database.rows(sql), QStringList{"0|7"}) << word; }), "") << word;
    }
    EXPECT_EQ(completion::quote("größe_1"), "größe_1");
}

namespace {

/// Each item as its label, insert, detail and score.
QStringList described(const CompletionResult &result)
{
    QStringList items;
    for (const Completion &item : result.items)
        items << QString("%1 | %2 | %3 | %4").arg(item.label, item.insert, item.detail).arg(item.score);
    return items;
}

/// Places to scan the text from, about every thousand units, as an editor keeps them while it reads.
CompletionEngine::ScannerNear placesIn(QStringView text)
{
    struct Place
    {
        qsizetype position = 0;
        SQLScanner::Open open = SQLScanner::Open::nothing;
    };
    std::vector<Place> places(1);
    SQLScanner scanner(text);
    scanner.setLongestToken(1000);
    while (const auto token = scanner.next()) {
        if (token->location >= places.back().position + 1000)
            places.push_back({token->location, token->continues});
    }
    return [text, places](qsizetype position) {
        const Place place = std::ranges::upper_bound(places, position, {}, &Place::position)[-1];
        SQLScanner near(text);
        near.setLongestToken(1000);
        near.seek(place.position, place.open);
        return near;
    };
}

} // namespace

TEST(Completion, InsideALongStatementOffersWhatTheShortOneDoes)
{
    // "{}" stands for many repeats of the filler, or for one; the cursor is at the "|".
    const std::pair<QString, QString> cases[] = {
        {"INSERT INTO orders (st|) VALUES {}(2, 'new', 3)", "(1, 'new', 2), "},
        {"INSERT INTO orders VALUES {}(1, 'new', |), {}(2, 'new', 3);", "(1, 'it''s', 2), "},
        {"SELECT * FROM orders WHERE id IN ({}0) AND status = | OR id IN ({}0)", "1, "},
        {"SELECT status AS s, COUNT(*) FROM orders WHERE id IN ({}0) GROUP BY status ORDER BY |", "1, "},
        {"INSERT INTO customers VALUES {}((SELECT | FROM orders o), 'x'), {}(1, 'x')", "(1, 'x'), "},
        {"SELECT '{}', | FROM orders", "a FROM customers JOIN `my table` ON "},
        {"SELECT /* {} */ st| FROM orders", "a FROM customers JOIN `my table` ON "},
    };
    const CompletionEngine engine = shop();
    for (const auto &[pattern, filler] : cases) {
        QString shortText = QString(pattern).replace("{}", filler), longText = pattern;
        longText.replace("{}", filler.repeated(400'000 / filler.size()));
        const qsizetype shortCursor = shortText.indexOf('|'), longCursor = longText.indexOf('|');
        const CompletionResult expected = engine.complete(shortText.remove('|'), shortCursor);
        ASSERT_FALSE(expected.items.empty()) << pattern;
        longText.remove('|');
        SQL::StatementFinder statements;
        for (const CompletionResult &result : {engine.complete(longText, longCursor),
                                               engine.complete(longText, longCursor, statements, placesIn(longText))}) {
            EXPECT_EQ(result.context, expected.context) << pattern;
            EXPECT_EQ(described(result), described(expected)) << pattern;
            EXPECT_EQ(longCursor - result.replace.location, shortCursor - expected.replace.location) << pattern;
            EXPECT_EQ(result.replace.length, expected.replace.length) << pattern;
        }
    }
}
