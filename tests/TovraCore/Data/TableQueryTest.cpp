#include "TovraCore/Data/TableQuery.h"

#include "tests/support/HostileTable.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

using enum TableQuery::FilterOp;

TEST(TableQuery, WritesFiltersOrderAndPage)
{
    TableQuery query{"shop", "orders"};
    query.filters = {{.op = raw, .value = " \n"}};
    EXPECT_EQ(query.sql(), "SELECT * FROM `shop`.`orders` LIMIT 300 OFFSET 0");

    query.filters = {
        {"status", equals, "paid"}, {"note", contains, "10%"}, {"a`b", isNull, "x"}, {"", raw, " id > 5 "}};
    query.orderBy = "created_at";
    query.ascending = false;
    query.page = 2;
    const QString rows =
        R"( FROM `shop`.`orders` WHERE `status` = 'paid' AND `note` LIKE '%10\\%%' AND `a``b` IS NULL AND ( id > 5 ))";
    EXPECT_EQ(query.sql(), "SELECT *" + rows + " ORDER BY `created_at` DESC LIMIT 300 OFFSET 600");
    EXPECT_EQ(query.countSQL(), "SELECT COUNT(*)" + rows);
}

TEST(TableQuery, SearchesForWildcardsAsPlainTextInEitherBackslashMode)
{
    TestDatabase db(R"(CREATE TABLE t (s TEXT); INSERT INTO t VALUES ('10%'), ('100'), ('a_b'), ('axb'), ('a\\b'))");
    for (const QString mode : {"", "NO_BACKSLASH_ESCAPES"}) {
        db.run("SET sql_mode = '" + mode + "'");
        for (const QString text : {"10%", "a_b", "a\\b"}) {
            for (const auto op : {contains, startsWith}) {
                const TableQuery query{db.name(), "t", {{"s", op, text}}};
                EXPECT_EQ(query.load(db.client()).result.textRows(), std::vector<TextRow>{{text}}) << mode;
                EXPECT_EQ(query.count(db.client()), 1) << mode << text;
            }
        }
    }
}

TEST(TableQuery, ReadsFloatsWithEveryDigitAndNoMore)
{
    TestDatabase db("CREATE TABLE t (hidden FLOAT INVISIBLE, id INT PRIMARY KEY, f FLOAT);"
                    "INSERT INTO t VALUES (1, 16777216), (2, 19.99), (3, NULL), (4, 1e5), (5, 1.1e-20),"
                    "(6, 3.4028234663852886e38)");
    const QueryResult page = TableQuery{db.name(), "t", {}, "f"}.load(db.client()).result;
    EXPECT_EQ(page.columnNames(), QStringList({"id", "f"}));
    EXPECT_EQ(page.textRows(), (std::vector<TextRow>{{"3", {}},
                                                     {"5", "1.1e-20"},
                                                     {"2", "19.99"},
                                                     {"4", "100000"},
                                                     {"1", "16777216"},
                                                     {"6", "3.4028234663852886e38"}}));
}

TEST(TableQuery, AFilterOnALoadedValueFindsItsRow)
{
    TestDatabase db;
    HostileTable::create(db);
    HostileTable::fill(db, false);
    TableQuery query{db.name(), "hostile"};
    const QueryResult page = query.load(db.client()).result;
    for (qsizetype row = 0; row < page.rowCount(); ++row) {
        for (qsizetype column = 0; column < page.columnCount(); ++column) {
            for (const bool exclude : {false, true}) {
                query.filters = {{"serial", equals, *page.text(row, 1)},
                                 TableQuery::Filter::matching(page.columns[column], page.bytes(row, column), exclude)};
                EXPECT_EQ(query.count(db.client()), !exclude) << query.whereSQL();
            }
        }
    }
}

/// A raw filter can comment the LIMIT out. The page still ends at its size, and the server is stopped there rather
/// than made to send the whole table, here over 100 MB.
TEST(TableQuery, AFilterThatCommentsTheLimitOutReadsOnlyThePage)
{
    TestDatabase db("CREATE VIEW million AS SELECT seq AS id, REPEAT('x', 100) AS pad FROM seq_1_to_1000000");
    const auto sent = [&] {
        return db.client()
            .scalar("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'BYTES_SENT'")
            .value_or("0")
            .toLongLong();
    };
    for (const char *filter : {"id > 10) -- ", "id > 10) #", "id > 10) ORDER BY id DESC -- "}) {
        const qint64 before = sent();
        const TableQuery query{
            .schema = db.name(), .table = "million", .filters = {{"", raw, filter}}, .pageSize = 100};
        const QueryResult page = query.load(db.client()).result;
        EXPECT_EQ(page.rowCount(), 100) << filter;
        EXPECT_TRUE(page.truncated) << filter;
        EXPECT_LT(sent() - before, 10'000'000) << filter;
        EXPECT_EQ(db.value("SELECT 1"), "1");
    }
}

/// A view that shows only the start of each value reads only that: the long ones come cut, in characters for text
/// and in bytes for binary, under their own names, and the rest as they are.
TEST(TableQuery, ACutReadSendsOnlyTheStartOfLongValues)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY, body LONGTEXT, data MEDIUMBLOB, doc JSON, f FLOAT,"
                    " label VARCHAR(20)) DEFAULT CHARSET utf8mb4;"
                    "INSERT INTO t SELECT seq, REPEAT('ä', 1000000), REPEAT(0xFF00, 1000000),"
                    " CONCAT('[', REPEAT('1,', 1000000), '1]'), 1.5, 'short' FROM seq_1_to_5;"
                    "INSERT INTO t VALUES (6, 'tiny', 0x01, '{}', NULL, NULL), (7, NULL, NULL, NULL, NULL, NULL)");
    const auto sent = [&] {
        return db.client()
            .scalar("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'BYTES_SENT'")
            .value_or("0")
            .toLongLong();
    };
    const TableQuery query{db.name(), "t"};
    const QueryResult whole = query.load(db.client()).result;
    const qint64 before = sent();
    const QueryResult cut = query.load(db.client(), 3).result;
    EXPECT_LT(sent() - before, 100'000);

    EXPECT_EQ(cut.columnNames(), whole.columnNames());
    for (qsizetype column = 0; column < whole.columnCount(); ++column) {
        EXPECT_EQ(cut.columns[column].type, whole.columns[column].type) << column;
        EXPECT_EQ(cut.columns[column].isPrimaryKey, whole.columns[column].isPrimaryKey) << column;
    }
    using Bytes = std::optional<QByteArray>;
    const std::map<qsizetype, std::vector<Bytes>> expected{
        {0, {"1", "äää", QByteArray("\xFF\x00\xFF", 3), "[1,", "1.5", "short"}},
        {5, {"6", "tin", "\x01", "{}", {}, {}}},
        {6, {"7", {}, {}, {}, {}, {}}},
    };
    ASSERT_EQ(cut.rowCount(), 7);
    for (const auto &[row, values] : expected) {
        for (qsizetype column = 0; column < cut.columnCount(); ++column) {
            const CellView bytes = cut.bytes(row, column);
            EXPECT_EQ(bytes ? Bytes(bytes->toByteArray()) : std::nullopt, values[column]) << row << ' ' << column;
        }
    }
}

} // namespace
} // namespace tovra::test
