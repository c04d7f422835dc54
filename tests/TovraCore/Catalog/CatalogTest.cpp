#include "TovraCore/Catalog/ColumnDefault.h"
#include "TovraCore/Catalog/SchemaCatalog.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using enum ColumnDefault::Kind;

TEST(Catalog, LoadsTablesColumnsAndKeys)
{
    test::TestDatabase database(R"(
        CREATE TABLE parent (a INT, b INT COMMENT 'second', twice INT AS (a * 2), PRIMARY KEY (b, a));
        CREATE TABLE child (x INT, y INT, note VARCHAR(9) NOT NULL DEFAULT '',
            CONSTRAINT z_key FOREIGN KEY (y, x) REFERENCES parent (b, a), CONSTRAINT a_key FOREIGN KEY (y) REFERENCES parent (b));
        CREATE TABLE history (id INT PRIMARY KEY) WITH SYSTEM VERSIONING;
        CREATE VIEW names AS SELECT note FROM child)",
                                test::uniqueName("O'Brien"));
    const SchemaCatalog catalog = SchemaCatalog::load(database.client(), database.name());

    EXPECT_THAT(catalog.schemas, testing::IsSupersetOf({database.name(), QString("mysql")}));
    ASSERT_EQ(catalog.tables().size(), 4);
    const TableInfo &parent = *catalog.table("PARENT");
    EXPECT_EQ(parent.primaryKey(), (QStringList{"a", "b"}));
    EXPECT_EQ(parent.columns[1], (ColumnInfo{.name = "b", .type = "int(11)", .key = "PRI", .comment = "second"}));
    EXPECT_TRUE(parent.column(u"Twice")->isGenerated());
    EXPECT_EQ(parent.estimatedRows, 0);

    const TableInfo &child = *catalog.table("child");
    EXPECT_EQ(child.foreignKeys.at(1), (ForeignKey{"z_key", {"y", "x"}, database.name(), "parent", {"b", "a"}}));
    EXPECT_EQ(catalog.foreignKey(database.name(), "child", "Y")->name, "a_key");
    EXPECT_EQ(child.columns[0].defaultValue, std::nullopt);
    EXPECT_EQ(child.columns[2].defaultValue, "");

    EXPECT_FALSE(catalog.table("history")->isView);
    EXPECT_EQ(catalog.table("history")->primaryKey(), QStringList{"id"});
    EXPECT_TRUE(catalog.table("names")->isView);
    EXPECT_EQ(catalog.table("names")->estimatedRows, std::nullopt);
}

TEST(Catalog, NamesThatDifferOnlyInCaseStayApart)
{
    const QString name = test::uniqueName("sales");
    test::TestDatabase other("CREATE TABLE orders (theirs INT)", name.toUpper());
    test::TestDatabase database(
        "CREATE TABLE Orders (big INT PRIMARY KEY); CREATE TABLE orders (small INT PRIMARY KEY);"
        "CREATE TABLE items (id INT, FOREIGN KEY (id) REFERENCES orders (small))",
        name);
    SchemaCatalog catalog = SchemaCatalog::load(database.client(), name);

    EXPECT_EQ(catalog.table("Orders")->primaryKey(), QStringList{"big"});
    EXPECT_EQ(catalog.table("orders")->primaryKey(), QStringList{"small"});
    EXPECT_EQ(catalog.referencing(name, "orders").size(), 1);
    EXPECT_EQ(catalog.referencing(name, "Orders").size(), 0);
    EXPECT_EQ(catalog.referencing(other.name(), "orders").size(), 0);
    EXPECT_EQ(catalog.table("orders", other.name()), nullptr);
    EXPECT_EQ(catalog.tables("S" + name.mid(1)).size(), 3);

    const SchemaCatalog before = catalog;
    catalog.loadTables(database.client(), other.name());
    EXPECT_EQ(catalog.table("orders", other.name())->columns.at(0).name, "theirs");
    EXPECT_EQ(catalog.currentSchema, name);
    EXPECT_FALSE(before.isLoaded(other.name()));
}

TEST(Catalog, AKeyIsFollowedOnlyWithAllItsValues)
{
    const ForeignKey key{.columns = {"a", "b"}, .refColumns = {"x", "y"}};
    const auto row = [](QMap<QString, int> values) {
        return [values](const QString &name) {
            return values.contains(name) ? std::optional(values[name]) : std::nullopt;
        };
    };
    EXPECT_EQ(key.parentMatch<int>(row({{"a", 1}, {"b", 2}})), (ForeignKey::Match<int>{{"x", 1}, {"y", 2}}));
    EXPECT_EQ(key.childMatch<int>(row({{"x", 1}, {"y", 2}})), (ForeignKey::Match<int>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ(key.parentMatch<int>(row({{"a", 1}})), std::nullopt);
}

TEST(ColumnDefault, ReadsMariaDBsSQLText)
{
    const std::pair<QString, ColumnDefault> cases[] = {
        {"INT NOT NULL", {none}},
        {"INT", {null}},
        {"CHAR(9) DEFAULT 'NULL'", {value, "NULL"}},
        {R"(CHAR(9) DEFAULT 'it''s\\\n')", {value, "it's\\\n"}},
        {R"(TEXT DEFAULT 'it''s\\')", {value, "it's\\"}},
        {"DECIMAL(4, 2) DEFAULT -1.5", {value, "-1.50"}},
        {"BIT(3) DEFAULT 5", {expression, "b'101'"}},
        {"DATETIME DEFAULT NOW()", {expression, "current_timestamp()"}},
        {"CHAR(9) DEFAULT (CONCAT('a', 'b'))", {expression, "concat('a','b')"}},
    };
    test::TestDatabase database;
    for (const auto &[definition, expected] : cases) {
        database.run("CREATE OR REPLACE TABLE t (c " + definition + ")");
        const TextRow row = database.client()
                                .strings("SELECT COLUMN_DEFAULT, COLUMN_TYPE, EXTRA, IS_NULLABLE FROM "
                                         "information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE()")
                                .at(0);
        EXPECT_EQ(ColumnDefault::decode({row[0], *row[1], *row[2], row[3] == "YES"}, database.client().flavor()),
                  expected)
            << definition << " reads " << row[0].value_or("nothing");
    }
}

TEST(ColumnDefault, ReadsMySQLsBareValues)
{
    const std::pair<ColumnDefault::Source, ColumnDefault> cases[] = {
        {{std::nullopt, "int", "", true}, {null}},
        {{"NULL", "char(9)"}, {value, "NULL"}},
        {{"'a'", "char(9)"}, {value, "'a'"}},
        {{"CURRENT_TIMESTAMP", "char(20)"}, {value, "CURRENT_TIMESTAMP"}},
        {{"CURRENT_TIMESTAMP(3)", "datetime(3)"}, {expression, "CURRENT_TIMESTAMP(3)"}},
        {{"b'1'", "bit(1)"}, {expression, "b'1'"}},
        {{R"(concat(_utf8mb4\'a\',uuid()))", "text", "DEFAULT_GENERATED"}, {expression, "concat(_utf8mb4'a',uuid())"}},
    };
    for (const auto &[source, expected] : cases)
        EXPECT_EQ(ColumnDefault::decode(source, ServerFlavor::parse("8.0.36")), expected) << expected.text;
}
