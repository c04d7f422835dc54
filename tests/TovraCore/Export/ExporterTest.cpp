#include "TovraCore/Export/Exporter.h"

#include "TovraCore/Schema/TableColumns.h"
#include "tests/support/HostileTable.h"
#include "tests/support/Test.h"

#include <QTemporaryDir>

namespace tovra::test {
namespace {

using enum ExportFormat;

TEST(Exporter, WritesEachTextFormat)
{
    const auto rows = QueryResult::fromText({"b", "a"}, {{"x,\"y\"", {}}, {"p|q\nr", "\t'"}, {" ", "3"}});
    const Exporter exporter{.schema = "d", .table = "t", .key = {RowKey::Kind::primary, {1}}, .insertBatch = 2};
    const std::pair<ExportFormat, QString> cases[] = {
        {csv, "b,a\n\"x,\"\"y\"\"\",\n\"p|q\nr\",\t'\n ,3"},
        {tsv, "b\ta\n\"x,\"\"y\"\"\"\tNULL\n\"p|q\nr\"\t\"\t'\"\n \t3"},
        {markdown, "| b | a |\n| --- | --- |\n| x,\"y\" | NULL |\n| p\\|q<br>r | \t' |\n|   | 3 |"},
        {json, "[\n  {\n    \"a\" : null,\n    \"b\" : \"x,\\\"y\\\"\"\n  },\n"
               "  {\n    \"a\" : \"\\t'\",\n    \"b\" : \"p|q\\nr\"\n  },\n"
               "  {\n    \"a\" : \"3\",\n    \"b\" : \" \"\n  }\n]"},
        {sqlInsert, "INSERT INTO `t` (`b`, `a`) VALUES \n  ('x,\"y\"', NULL),\n  ('p|q\\nr', '\t''');\n"
                    "INSERT INTO `t` (`b`, `a`) VALUES \n  (' ', '3');"},
        {sqlUpdate, "UPDATE `t` SET `b` = 'x,\"y\"' WHERE `a` IS NULL LIMIT 1;\n"
                    "UPDATE `t` SET `b` = 'p|q\\nr' WHERE `a` = '\t''' LIMIT 1;\n"
                    "UPDATE `t` SET `b` = ' ' WHERE `a` = '3' LIMIT 1;"},
    };
    for (const auto &[format, text] : cases)
        EXPECT_EQ(exporter.render(format, rows), text) << rawValue(format);

    const auto one = QueryResult::fromText({"a"}, {{"1"}}), none = QueryResult::fromText({"a"}, {});
    EXPECT_EQ(Exporter{.includeHeader = false}.render(markdown, one), "| 1 |");
    EXPECT_EQ(Exporter{}.render(xlsx, one), "a\n1");
    EXPECT_EQ(Exporter{}.render(sqlInsert, one), "INSERT INTO `table_name` (`a`) VALUES ('1');");
    EXPECT_EQ(Exporter{}.render(sqlInsert, none), "");
    EXPECT_EQ(Exporter{}.render(json, none), "[]");
}

TEST(Exporter, JSONKeepsColumnsThatShareAName)
{
    const QString text = Exporter{}.render(json, QueryResult::fromText({"id", "id", "id_2"}, {{"1", "2", "3"}}));
    EXPECT_EQ(QJsonDocument::fromJson(text.toUtf8())[0].toObject(),
              QJsonObject({{"id", "1"}, {"id_3", "2"}, {"id_2", "3"}}));
}

TEST(Exporter, TextFormatsHoldValuesWhole)
{
    TestDatabase db("CREATE TABLE t (hidden INT INVISIBLE, b BLOB, s TEXT, f FLOAT);"
                    "INSERT INTO t VALUES (REPEAT(X'FF', 100), 'a\\0b', 16777216)");
    EXPECT_EQ(Exporter{}.render(csv, db.client(), {db.name(), "t"}).first,
              "b,s,f\n0x" + QString(200, 'F') + ",a" + QChar(0) + "b,16777216");
}

TEST(Exporter, ReplayingSQLRestoresAHostileTable)
{
    TestDatabase db;
    HostileTable::create(db);
    HostileTable::fill(db);
    const QStringList values = HostileTable::values(db);
    const auto script = [&](ExportFormat format) {
        return Exporter{.insertBatch = 100}.render(format, db.client(), {db.name(), "hostile"}).first;
    };
    const QString inserts = script(sqlInsert), updates = script(sqlUpdate);

    db.run(script(sqlDelete));
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM hostile"), "0");
    db.run("SET sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO';" + inserts);
    EXPECT_EQ(HostileTable::values(db), values);
    db.run("UPDATE hostile SET large = 'x', ratio = 1, secret = 99, note = 'n';" + updates);
    EXPECT_EQ(HostileTable::values(db), values);
}

TEST(Exporter, TextThatSpellsNullIsQuotedAndOnlyAbsentValuesAreBare)
{
    const auto rows = QueryResult::fromText({"a", "b"}, {{"NULL", {}}, {"null", "NULLS"}, {"\\N", "\\n"}});
    EXPECT_EQ(Exporter{.includeHeader = false}.render(csv, rows), "\"NULL\",\n\"null\",NULLS\n\"\\N\",\\n");
    EXPECT_EQ(Exporter{.includeHeader = false}.render(tsv, rows), "\"NULL\"\tNULL\n\"null\"\tNULLS\n\"\\N\"\t\\n");
}

TEST(Exporter, ATableScriptWritesIntoTheDatabaseItIsLoadedInto)
{
    TestDatabase source("CREATE TABLE t (id INT PRIMARY KEY, s TEXT); INSERT INTO t VALUES (1, 'a'), (2, NULL)");
    TestDatabase other("CREATE TABLE t (id INT PRIMARY KEY, s TEXT)");
    for (const ExportFormat format : {sqlInsert, sqlUpdate, sqlDelete}) {
        const QString script = Exporter{}.render(format, source.client(), {source.name(), "t"}).first;
        EXPECT_FALSE(script.contains(source.name())) << rawValue(format);
        other.run(script);
    }
    other.run(Exporter{}.render(sqlInsert, source.client(), {source.name(), "t"}).first);
    EXPECT_EQ(other.rows("SELECT * FROM t"), QStringList({"1|a", "2|NULL"}));
    EXPECT_EQ(source.rows("SELECT * FROM t"), QStringList({"1|a", "2|NULL"}));
}

TEST(Exporter, AValueTooLargeForTheServerFailsInsteadOfBecomingNull)
{
    TestDatabase db("CREATE TABLE t (b LONGBLOB); SET sql_mode = ''");
    QueryResult rows;
    rows.columns = {{.name = "b", .type = ValueType::binary}};
    const QByteArray huge(db.value("SELECT @@max_allowed_packet").toLongLong() + 1, 'x');
    rows.appendRow(std::array<CellView, 1>{huge});
    const QString first = Exporter{.table = "t"}.render(sqlInsert, rows).section('\n', 0, 0);
    EXPECT_THAT(errorOf([&] { db.run(first); }), Has("larger than max_allowed_packet"));
}

TEST(Exporter, SQLFromAQueryUsesTheTablesNamesAndMatchesBytes)
{
    TestDatabase db("CREATE TABLE t (s VARCHAR(3)); INSERT INTO t VALUES ('a'), ('A')");
    const QueryResult result = db.client().query("SELECT s AS alias, 1 + 1 FROM t WHERE BINARY s = 'A'");
    const Exporter exporter = Exporter::of(TableRows::over(result, loadTableColumns(db.client(), db.name(), "t")));
    db.run(exporter.render(sqlDelete, result));
    EXPECT_EQ(db.rows("SELECT s FROM t"), QStringList{"a"});
    db.run(exporter.render(sqlInsert, result));
    EXPECT_EQ(db.rows("SELECT s FROM t"), QStringList({"a", "A"}));
}

TEST(Exporter, ExportsEveryPageOfAFilteredTableAndSaysWhenThereIsMore)
{
    TestDatabase db("CREATE TABLE t (id INT PRIMARY KEY) SELECT seq AS id FROM seq_1_to_5");
    const TableQuery query{db.name(), "t", {{"id", TableQuery::FilterOp::greater, "1"}}, "id", false, 1, 3};
    const auto [all, complete] = Exporter{.rowLimit = 4}.render(csv, db.client(), query);
    EXPECT_EQ(all, "id\n5\n4\n3\n2");
    EXPECT_EQ(complete.warning(), "");
    const auto [some, capped] = Exporter{.rowLimit = 3}.render(csv, db.client(), query);
    EXPECT_EQ(some, "id\n5\n4\n3");
    EXPECT_EQ(capped.warning(), "Only the first 3 rows were read; there are more.");
}

/// A raw filter can comment the LIMIT out: the export still ends at its limit, and the server is stopped there.
TEST(Exporter, ReadsNoFurtherThanItsLimitWhenAFilterCommentsTheLimitOut)
{
    TestDatabase db("CREATE VIEW million AS SELECT seq AS id, REPEAT('x', 100) AS pad FROM seq_1_to_1000000");
    const auto sent = [&] {
        return db
            .value("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS WHERE VARIABLE_NAME = 'BYTES_SENT'")
            .toLongLong();
    };
    const qint64 before = sent();
    const TableQuery query{db.name(), "million", {{"", TableQuery::FilterOp::raw, "id > 10) -- "}}};
    const auto [text, summary] = Exporter{.rowLimit = 1000}.render(csv, db.client(), query);
    EXPECT_EQ(summary.rows, 1000);
    EXPECT_TRUE(summary.reachedRowLimit);
    EXPECT_TRUE(text.endsWith("\n1010," + QString(100, 'x')));
    EXPECT_LT(sent() - before, 10'000'000);
}

TEST(Exporter, AStoppedExportLeavesTheOldFileAndAUsableConnection)
{
    TestDatabase db("CREATE VIEW endless AS SELECT seq FROM seq_1_to_1000000000");
    const QTemporaryDir folder;
    const QString path = folder.filePath("rows.csv");
    Exporter{}.save(csv, QueryResult::fromText({"old"}, {}), path);

    std::stop_source stop;
    EXPECT_EQ(errorOf([&] {
                  Exporter{}.save(csv, db.client(), {db.name(), "endless"}, path, stop.get_token(), [&](qint64 rows) {
                      if (rows >= 100'000)
                          stop.request_stop();
                  });
              }),
              TovraError::cancelled().message());
    EXPECT_EQ(Files::read(path), "old");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"rows.csv"});
    EXPECT_EQ(db.value("SELECT 1"), "1");
}

} // namespace
} // namespace tovra::test
