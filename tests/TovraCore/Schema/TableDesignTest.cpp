#include "TovraCore/Schema/TableDesign.h"

#include "TovraCore/Base/FindBy.h"
#include "TovraCore/Schema/InformationSchemaRows.h"
#include "tests/support/HostileTable.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

using enum ColumnDefault::Kind;

QString showCreate(TestDatabase &db, const QString &table)
{
    return QString::fromLatin1(*db.client().query("SHOW CREATE TABLE " + table).bytes(0, 1));
}

ColumnDef &column(TableDesign &design, const QString &name)
{
    return *findBy(design.columns, &ColumnDef::name, name);
}

/// Loads the table, edits it and runs the statements, which it returns without the database's name.
QStringList edit(TestDatabase &db, const QString &table, const std::function<void(TableDesign &)> &change)
{
    const TableDesign old = TableDesign::load(db.client(), db.name(), table);
    TableDesign design = old;
    change(design);
    QStringList statements = design.alterSQL(old);
    for (const QString &statement : statements)
        db.client().query(statement);
    return statements.replaceInStrings('`' + db.name() + "`.", "");
}

TEST(TableDesign, WritesColumnClauses)
{
    const std::pair<ColumnDef, QString> cases[] = {
        {{.name = "a`b", .type = "int"}, "`a``b` int NULL DEFAULT NULL"},
        {{.name = "a", .type = "int", .autoIncrement = true}, "`a` int NULL AUTO_INCREMENT"},
        {{.name = "a", .type = "int", .nullable = false, .defaultValue = {null}}, "`a` int NOT NULL"},
        {{.name = "a", .type = "int", .defaultValue = {value, "0"}, .collation = "left_over"},
         "`a` int NULL DEFAULT '0'"},
        {{.name = "a",
          .type = "char(36)",
          .defaultValue = {expression, "uuid()"},
          .comment = "it's",
          .collation = "ascii_bin"},
         "`a` char(36) COLLATE ascii_bin NULL DEFAULT (uuid()) COMMENT 'it''s'"},
        {{.name = "a", .type = "int", .nullable = false, .defaultValue = {value, "1"}, .generated = "b + 1"},
         "`a` int GENERATED ALWAYS AS (b + 1) VIRTUAL NOT NULL"},
    };
    for (const auto &[column, clause] : cases)
        EXPECT_EQ(column.definition(), clause);
    EXPECT_EQ(cases[5].first.definition({.isMariaDB = true}), "`a` int GENERATED ALWAYS AS (b + 1) VIRTUAL");
}

TEST(TableDesign, CreatesTheStarter)
{
    EXPECT_EQ(TableDesign::starter("shop").createSQL(),
              "CREATE TABLE `shop`.`new_table` (\n"
              "  `id` bigint unsigned NOT NULL AUTO_INCREMENT,\n"
              "  `created_at` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
              "  `updated_at` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,\n"
              "  PRIMARY KEY (`id`)\n"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4");
}

TEST(TableDesign, AltersColumnsIndexesKeysAndName)
{
    TestDatabase db("CREATE TABLE p (id INT PRIMARY KEY);"
                    "CREATE TABLE t (a INT, b INT CHECK (b > 0), c VARCHAR(9), gone INT, KEY i (c(3) DESC),"
                    "                CONSTRAINT fk FOREIGN KEY (a) REFERENCES p (id))");
    EXPECT_EQ(edit(db, "t", [](TableDesign &) {}), QStringList());
    const QStringList statements = edit(db, "t", [](TableDesign &design) {
        std::swap(design.columns[0], design.columns[1]);
        design.columns[0].name = "renamed";
        design.columns[3] = {.name = "added", .type = "date"};
        findBy(design.indexes, &IndexDef::name, "i")->name = "j";
        design.foreignKeys[0].onDelete = "CASCADE";
        design.comment = "new";
        design.name = "u";
    });
    EXPECT_EQ(statements,
              QStringList({"ALTER TABLE `t` DROP FOREIGN KEY `fk`",
                           "ALTER TABLE `t`\n"
                           "  DROP INDEX `i`,\n"
                           "  DROP COLUMN `gone`,\n"
                           "  CHANGE COLUMN `b` `renamed` int(11) NULL DEFAULT NULL CHECK (`renamed` > 0) FIRST,\n"
                           "  CHANGE COLUMN `a` `a` int(11) NULL DEFAULT NULL AFTER `renamed`,\n"
                           "  ADD COLUMN `added` date NULL DEFAULT NULL AFTER `c`,\n"
                           "  ADD KEY `j` (`c`(3) DESC),\n"
                           "  ADD CONSTRAINT `fk` FOREIGN KEY (`a`) REFERENCES `p` (`id`) ON DELETE CASCADE,\n"
                           "  COMMENT='new',\n"
                           "  RENAME TO `u`"}));
}

TEST(TableDesign, EditingOnlyCommentsChangesNothingElse)
{
    TestDatabase db;
    HostileTable::create(db);
    HostileTable::fill(db, false);
    db.run("ALTER TABLE hostile ADD old INT CHECK (old > 1), ADD packed TEXT COMPRESSED, ADD UNIQUE (body);"
           "ALTER TABLE hostile RENAME COLUMN old TO young, ALTER ratio SET DEFAULT 16777216");
    const QString before = showCreate(db, "hostile");
    const QStringList values = HostileTable::values(db);

    edit(db, "hostile", [](TableDesign &design) {
        design.comment = "edited";
        for (ColumnDef &column : design.columns)
            column.comment = "edited";
    });
    QString after = showCreate(db, "hostile");
    EXPECT_EQ(after.count("edited"), 22);
    EXPECT_EQ(after.remove(" COMMENT 'edited'").remove(" COMMENT='edited'"), before);
    EXPECT_EQ(HostileTable::values(db), values);

    // SHOW CREATE TABLE can't show these.
    db.run("DELETE FROM hostile; INSERT INTO hostile (id) VALUES ('')");
    EXPECT_EQ(db.rows("SELECT note, HEX(mask), ratio + 0e0, legacy FROM hostile"),
              QStringList{"it's a \\ 😀|FF00|16777216|why?"});
}

TEST(TableDesign, RefusesToWriteBackADefaultThatItCouldNotRead)
{
    TestDatabase db("CREATE TABLE t (a VARCHAR(5) DEFAULT '😀', b INT)");
    ConnectionProfile profile = db.profile();
    profile.user = uniqueName("designer");
    db.run("CREATE USER " + profile.user + "; GRANT ALTER, INSERT ON t TO " + profile.user);
    const TableDesign old = TableDesign::load(*MySQLClient::connect(profile, ""), db.name(), "t");
    db.run("DROP USER " + profile.user);

    TableDesign design = old;
    column(design, "b").comment = "fine";
    EXPECT_EQ(design.alterSQL(old).size(), 1);
    column(design, "a").comment = "not fine";
    EXPECT_THAT(errorOf([&] { design.alterSQL(old); }), Has("Column a can't be written"));
    column(design, "a").defaultValue.text = "🙂";
    EXPECT_EQ(design.alterSQL(old).size(), 1);
}

TEST(TableDesign, ANewCharacterSetSparesColumnsWithTheirOwn)
{
    TestDatabase db("CREATE TABLE t (follows VARCHAR(5), own VARCHAR(5) COLLATE utf8mb4_bin, doc JSON) "
                    "COLLATE utf8mb4_uca1400_ai_ci; INSERT INTO t VALUES ('é', '😀', '\"😀\"');"
                    "CREATE TABLE plain (follows VARCHAR(5))");
    const auto toLatin1 = [](TableDesign &design) {
        EXPECT_EQ(design.charset, "utf8mb4");
        design.charset = "latin1";
        design.collation.clear();
    };
    edit(db, "t", toLatin1);
    EXPECT_EQ(db.rows("SELECT *, COLLATION(follows), COLLATION(own), COLLATION(doc) FROM t"),
              QStringList{"é|😀|\"😀\"|latin1_swedish_ci|utf8mb4_bin|utf8mb4_bin"});
    EXPECT_EQ(edit(db, "plain", toLatin1), QStringList{"ALTER TABLE `plain`\n  CONVERT TO CHARACTER SET latin1"});
}

TEST(TableDesign, ReadsMySQLsDescription)
{
    const std::optional<QString> no;
    const InformationSchemaRows rows{
        .tables =
            QueryResult::fromText({"TABLE_NAME", "ENGINE", "TABLE_COLLATION"}, {{"t", "InnoDB", "utf8mb4_0900_ai_ci"}}),
        .columns =
            QueryResult::fromText({"TABLE_NAME", "COLUMN_NAME", "COLUMN_TYPE", "IS_NULLABLE", "COLUMN_DEFAULT", "EXTRA",
                                   "GENERATION_EXPRESSION", "SRS_ID"},
                                  {{"t", "at", "timestamp", "NO", "CURRENT_TIMESTAMP",
                                    "DEFAULT_GENERATED on update CURRENT_TIMESTAMP INVISIBLE", "", no},
                                   {"t", "s", "char(4)", "YES", "NULL", "", "", no},
                                   {"t", "b", "bit(2)", "NO", "b'10'", "", "", no},
                                   {"t", "g", "text", "NO", no, "STORED GENERATED", R"(concat(`s`,_utf8mb4\'x\'))", no},
                                   {"t", "p", "point", "NO", no, "", "", "4326"}}),
        .indexes = QueryResult::fromText(
            {"TABLE_NAME", "INDEX_NAME", "NON_UNIQUE", "COLUMN_NAME", "COLLATION", "SUB_PART", "IS_VISIBLE",
             "EXPRESSION"},
            {{"t", "i", "0", no, "D", no, "NO", "lower(`s`)"}, {"t", "i", "0", "g", "A", "7", "NO", no}}),
        .checks = QueryResult::fromText({"TABLE_NAME", "CONSTRAINT_NAME", "CHECK_CLAUSE", "ENFORCED"},
                                        {{"t", "s", R"((`s` <> _utf8mb4\'\'))", "NO"}}),
    };
    EXPECT_EQ(rows.build("d", ServerFlavor::parse("8.4.0"))["t"].createSQL(),
              "CREATE TABLE `d`.`t` (\n"
              "  `at` timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP INVISIBLE,\n"
              "  `s` char(4) NULL DEFAULT 'NULL',\n"
              "  `b` bit(2) NOT NULL DEFAULT b'10',\n"
              "  `g` text GENERATED ALWAYS AS (concat(`s`,_utf8mb4'x')) STORED NOT NULL,\n"
              "  `p` point NOT NULL SRID 4326,\n"
              "  UNIQUE KEY `i` ((lower(`s`)) DESC, `g`(7)) INVISIBLE,\n"
              "  CONSTRAINT `s` CHECK ((`s` <> _utf8mb4'')) NOT ENFORCED\n"
              ") ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_0900_ai_ci");
}

} // namespace
} // namespace tovra::test
