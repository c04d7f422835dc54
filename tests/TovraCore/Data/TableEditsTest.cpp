#include "TovraCore/Data/TableEdits.h"

#include "TovraCore/Data/TableQuery.h"
#include "TovraCore/Schema/TableColumns.h"
#include "tests/support/HostileTable.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

using Kind = RowKey::Kind;

struct Grid
{
    Grid(TestDatabase &database, const QString &table, std::optional<QString> orderBy = {})
        : Grid(database, TableQuery{database.name(), table, {}, orderBy}.load(database.client()))
    {}
    Grid(TestDatabase &database, const TableRows &loaded)
        : db(database), rows(loaded.result), edits(TableEdits::over(loaded))
    {}

    void type(qsizetype row, const QString &name, const std::optional<QString> &text)
    {
        const qsizetype column = rows.columnIndex(name).value();
        edits.set(row, column, Cell::fromText(text), rows.bytes(row, column));
    }

    void commit() { db.client().transaction(edits.statements(rows), MySQLClient::Expect::oneRow); }

    TestDatabase &db;
    QueryResult rows;
    TableEdits edits;
};

TableRows selected(TestDatabase &db, const QString &sql)
{
    const QueryResult result = db.client().query(sql);
    const auto [schema, table] = TableRows::source(result).value();
    return TableRows::over(result, loadTableColumns(db.client(), schema, table));
}

TEST(RowKey, PrefersThePrimaryKeyThenAUniqueColumnThenComparableValues)
{
    const QHash<QString, QString> types{{"f", "float(7,4)"}, {"d", "double unsigned"}, {"p", "point"},
                                        {"j", "json"},       {"b", "varbinary(4)"},    {"e", "enum('json','blob')"}};
    EXPECT_EQ(RowKey::detect({"a", "x", "u"}, {"x", "a"}, {"u"}, types), (RowKey{Kind::primary, {1, 0}}));
    EXPECT_EQ(RowKey::detect({"a", "u"}, {"x", "a"}, {"v", "u"}, types), (RowKey{Kind::unique, {1}}));
    EXPECT_EQ(RowKey::detect({"f", "e", "d", "p", "a"}, {}, {}, types), (RowKey{Kind::allColumns, {1, 4}}));
    EXPECT_EQ(RowKey::detect({"j", "b", "p"}, {}, {}, types).note(), "Read-only: no way to identify rows");
}

TEST(TableEdits, WritesUpdatesThenDeletesThenInserts)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY, name TEXT, note TEXT, twice INT AS (id * 2));"
                    "INSERT INTO t (id, name) VALUES (7, 'a'), (8, 'b'), (9, 'c')");
    Grid grid(db, "t");
    grid.edits.addRow();
    grid.edits.addRow();
    grid.edits.setInserted(0, 1, Cell::fromText("new"));
    grid.edits.setInserted(0, 3, Cell::fromText("4"));
    grid.edits.setInserted(5, 0, Cell::fromText("nowhere"));
    grid.type(1, "name", "doomed");
    grid.edits.toggleDelete(1);
    grid.type(0, "note", "");
    grid.type(0, "id", "70");
    grid.type(0, "twice", "1");
    grid.type(2, "name", std::nullopt);
    grid.type(2, "name", "c");

    EXPECT_EQ(grid.edits.changeCount(), 5);
    EXPECT_EQ(grid.edits.statements(grid.rows).replaceInStrings('`' + db.name() + "`.", ""),
              QStringList({"UPDATE `t` SET `id` = '70', `note` = '' WHERE `id` = 7 LIMIT 1",
                           "DELETE FROM `t` WHERE `id` = 8 LIMIT 1", "INSERT INTO `t` (`name`) VALUES ('new')",
                           "INSERT INTO `t` () VALUES ()"}));
    EXPECT_EQ(grid.edits.statementRows(grid.rows), QStringList({"Row 1", "Row 2", "New row 1", "New row 2"}));
}

TEST(TableEdits, FindsExactlyTheLoadedRow)
{
    const std::pair<QString, QString> tables[] = {
        {"k BINARY(2) PRIMARY KEY", "(X'0027', 1), (X'00FF', 2)"},
        {"k BIGINT PRIMARY KEY", "(9007199254740992, 1), (9007199254740993, 2)"},
        {"k FLOAT PRIMARY KEY", "(16777200, 1), (16777216, 2)"},
        {"k FLOAT PRIMARY KEY", "(0.2, 1), (0.1, 2)"},
        {"k BIT(9) PRIMARY KEY", "(0, 1), (257, 2)"},
        {"k ENUM('2', '1') PRIMARY KEY", "('2', 1), ('1', 2)"},
        {"k VARCHAR(5)", "('a', 1), ('A', 1)"},
        {"k VARCHAR(5)", "('a ', 1), ('a', 1)"},
        {"k VARCHAR(5) CHARACTER SET latin1", "('e', 1), ('é', 1)"},
        {"k VARCHAR(5)", "('', 1), (NULL, 1)"},
    };
    for (const auto &[key, rows] : tables) {
        TestDatabase db("CREATE TABLE t (" + key + ", n INT, position INT AUTO_INCREMENT INVISIBLE, KEY (position));"
                        + "INSERT INTO t VALUES " + rows);
        Grid grid(db, "t", "position");
        grid.type(1, "n", "5");
        grid.commit();
        EXPECT_EQ(db.rows("SELECT n FROM t ORDER BY position"), QStringList({"1", "5"})) << key << rows;
    }
}

TEST(TableEdits, LeavesTheRestOfAHostileRowAlone)
{
    TestDatabase db;
    HostileTable::create(db);
    HostileTable::fill(db, false);
    const QStringList before = HostileTable::values(db);
    const QueryResult loaded = Grid(db, "hostile", "serial").rows;

    Grid grid(db, "hostile", "serial");
    grid.type(0, "flags", "5");
    grid.type(0, "ratio", "2");
    grid.commit();
    EXPECT_EQ(db.value("SELECT flags + 0 FROM hostile WHERE serial = 0"), "5");

    Grid undo(db, "hostile", "serial");
    for (qsizetype column = 0; column < loaded.columnCount(); ++column)
        undo.edits.set(0, column, loaded.cell(0, column), undo.rows.bytes(0, column));
    undo.commit();
    EXPECT_EQ(HostileTable::values(db), before);
}

TEST(TableEdits, EditsAQueryResultUnderTheTablesOwnNames)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY, a INT, b INT); INSERT INTO t VALUES (1, 2, 3), (2, 1, 4)");
    Grid grid(db, selected(db, "SELECT a AS id, id AS a, b + 1 AS b, a AS again FROM t x ORDER BY x.id"));
    grid.type(0, "id", "20");
    grid.type(0, "b", "30");
    grid.type(0, "again", "40");
    grid.commit();
    EXPECT_EQ(db.rows("SELECT * FROM t"), QStringList({"1|20|3", "2|1|4"}));
}

TEST(TableEdits, RefusesResultsWhoseRowsCannotBeToldApart)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY, a INT); CREATE TABLE loose (a INT, b INT);"
                    "CREATE TABLE rounded (f FLOAT PRIMARY KEY)");
    EXPECT_EQ(selected(db, "SELECT a, a AS id FROM t").key.note(), "Read-only: include id in the SELECT to edit");
    EXPECT_EQ(selected(db, "SELECT a FROM loose").key.note(), "Read-only: include b in the SELECT to edit");
    EXPECT_EQ(selected(db, "SELECT f FROM rounded").key.kind, Kind::none);
    for (const char *sql : {"SELECT 1", "SELECT x.id, y.a FROM t x, t y", "SELECT id, b FROM t, loose"})
        EXPECT_FALSE(TableRows::source(db.client().query(sql))) << sql;
}

} // namespace
} // namespace tovra::test
