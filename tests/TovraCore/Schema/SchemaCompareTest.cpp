#include "TovraCore/Schema/SchemaCompare.h"

#include "TovraCore/SQL/Splitter.h"
#include "TovraCore/Schema/ScriptText.h"
#include "TovraCore/Server/ReaderPool.h"
#include "tests/support/HostileTable.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

SchemaSnapshot snapshot(TestDatabase &db)
{
    return SchemaSnapshot::load(db.client(), db.name());
}

/// "drop table:t! detail; detail" for each change, with the "!" when it is destructive.
QStringList summary(const std::vector<SchemaChange> &changes)
{
    QStringList lines;
    for (const SchemaChange &change : changes) {
        lines << (rawValue(change.action) + ' ' + change.id() + (change.isDestructive() ? "! " : " ")
                  + change.details.join("; "))
                     .trimmed();
    }
    return lines;
}

/// By way of the script's text, as the editor would run it.
void sync(TestDatabase &source, TestDatabase &target)
{
    const auto changes = SchemaCompare::diff(snapshot(source), snapshot(target));
    target.run(ScriptText::join(SchemaCompare::script(changes, target.name())));
    EXPECT_EQ(summary(SchemaCompare::diff(snapshot(source), snapshot(target))), QStringList());
}

QStringList createTexts(TestDatabase &db, const QStringList &objects)
{
    QStringList texts;
    for (const QString &object : objects)
        texts << db.rows("SHOW CREATE " + object);
    return texts;
}

TEST(SchemaCompare, SyncsEverythingIntoAnEmptyDatabaseAndLeavesTheSourceAlone)
{
    TestDatabase source, target;
    HostileTable::create(source);
    source.run(QString(R"(
        CREATE TABLE parent (id INT PRIMARY KEY, name VARCHAR(50), CHECK (id > 0), KEY (name(4)));
        CREATE TABLE child (id INT, FOREIGN KEY (id) REFERENCES parent (id) ON DELETE CASCADE);
        CREATE TABLE history (id INT PRIMARY KEY, n INT WITHOUT SYSTEM VERSIONING) WITH SYSTEM VERSIONING;
        CREATE TABLE periods (id INT PRIMARY KEY, s TIMESTAMP(6) AS ROW START, e TIMESTAMP(6) AS ROW END,
                              PERIOD FOR SYSTEM_TIME (s, e)) WITH SYSTEM VERSIONING;
        CREATE FUNCTION twice(n INT) RETURNS INT DETERMINISTIC RETURN n * 2;
        CREATE SQL SECURITY INVOKER VIEW z AS SELECT id, name AS a FROM parent WHERE name <> '😀' WITH LOCAL CHECK OPTION;
        CREATE VIEW a AS SELECT twice(%1.id) AS n, '`%1`.`z`' AS label FROM z AS %1 JOIN child USING (id);
        CREATE EVENT nightly ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM `%1`.child;
        DELIMITER //
        CREATE TRIGGER %1.adopt AFTER INSERT ON %1.parent FOR EACH ROW BEGIN INSERT INTO %1.child VALUES (NEW.id); END//
        CREATE PROCEDURE report() BEGIN SELECT '$$ DEFINER=`a`@`b` ';

            SELECT 2; END//
    )")
                   .arg(source.name()));
    const QStringList objects{"TABLE hostile", "TABLE parent", "TABLE child", "TABLE history",
                              "TABLE periods", "VIEW z",       "VIEW a",      "PROCEDURE report"};
    const QStringList before = createTexts(source, objects + QStringList{"TRIGGER adopt"});

    sync(source, target);
    EXPECT_EQ(createTexts(target, objects), createTexts(source, objects));
    EXPECT_EQ(createTexts(source, objects + QStringList{"TRIGGER adopt"}), before);
    target.run("INSERT INTO parent VALUES (4, 'x')");
    EXPECT_EQ(target.rows("SELECT n FROM a"), QStringList{"8"});
    EXPECT_EQ(source.value("SELECT COUNT(*) FROM child"), "0");
}

TEST(SchemaCompare, DescribesAndOrdersDifferences)
{
    TestDatabase source(R"(
        CREATE TABLE fresh (id INT PRIMARY KEY);
        CREATE TABLE moved (b INT, a INT);
        CREATE TABLE t (ID INT NOT NULL, price DECIMAL(12,2), email VARCHAR(9), s TEXT, KEY i (s(5)), KEY fk (ID),
                        CONSTRAINT fk FOREIGN KEY (ID) REFERENCES fresh (id), CONSTRAINT c CHECK (price > 1)) COMMENT 'x';
        CREATE VIEW v AS SELECT 'A' AS letter;
        CREATE PROCEDURE same() SELECT  'a  b';
        CREATE PROCEDURE spaced() SELECT 'a  b')");
    TestDatabase target(R"(
        CREATE TABLE extra (id INT);
        CREATE TABLE moved (a INT, b INT);
        CREATE TABLE t (id INT, price DECIMAL(10,2), old INT, s TEXT, KEY i (s(4)), KEY o (old),
                        CONSTRAINT c CHECK (price > 0)) COLLATE utf8mb4_bin;
        CREATE VIEW v AS SELECT 'a' AS letter;
        CREATE VIEW totals AS SELECT 1;
        CREATE FUNCTION totals() RETURNS INT RETURN 1;
        CREATE PROCEDURE same() select 'a  b';
        CREATE PROCEDURE spaced() SELECT 'a b')");
    const QString only = "! Only exists in " + target.name();
    EXPECT_EQ(summary(SchemaCompare::diff(snapshot(source), snapshot(target))),
              QStringList({"drop view:totals" + only, "drop function:totals" + only, "drop table:extra" + only,
                           "create table:fresh 1 column, 1 index, 0 foreign keys", "alter table:moved ~ column order",
                           "alter table:t! ~ column ID: int(11) → int(11) (attributes); "
                           "~ column price: decimal(10,2) → decimal(12,2); + column email varchar(9); "
                           "− column old (data in it is lost); + index fk (ID); ~ index i; − index o; "
                           "+ foreign key fk → fresh; ~ check c; ~ charset utf8mb4 → utf8mb4; ~ comment",
                           "alter view:v Definition differs", "alter procedure:spaced Definition differs"}));
    sync(source, target);
    EXPECT_EQ(SchemaCompare::script({}, target.name()), QStringList());
}

TEST(SchemaCompare, WhatAReaderMayNotSeeIsNotDropped)
{
    const QString script = "CREATE TABLE p (id INT PRIMARY KEY CHECK (id > 0), doc JSON, CHECK (id < 9));"
                           "CREATE TABLE c (id INT, FOREIGN KEY (id) REFERENCES p (id) ON DELETE CASCADE);"
                           "CREATE VIEW v AS SELECT 1; CREATE PROCEDURE hidden() SELECT 1";
    TestDatabase source(script), target(script);
    ConnectionProfile reader = source.profile();
    reader.user = uniqueName("reader");
    source.run("CREATE USER " + reader.user + "; GRANT SELECT, EXECUTE ON " + source.name() + ".* TO " + reader.user);
    const SchemaSnapshot seen = SchemaSnapshot::load(*MySQLClient::connect(reader, ""), source.name());
    source.run("DROP USER " + reader.user);
    EXPECT_EQ(summary(SchemaCompare::diff(seen, snapshot(target))), QStringList());
}

TEST(SchemaCompare, ReadsDefinitionsAsTokens)
{
    // Each pair reads differently to the server.
    const std::pair<QString, QString> different[] = {
        {"BEGIN SELECT 1; -- tidy up\nDELETE FROM log; END", "BEGIN SELECT 1; -- tidy up DELETE FROM log; END"},
        {"SELECT 1 # x\n+ 2", "SELECT 1 # x + 2"},
        {"SELECT 'a  b'", "SELECT 'a b'"},
        {"SELECT * FROM `Log`", "SELECT * FROM `log`"},
        {"SELECT 1 /* a */ + 2", "SELECT 1 /* a + 2 */"},
        {"DELETE FROM Log", "DELETE FROM log"},
        {"SELECT Log.n FROM log AS Log JOIN t", "SELECT log.n FROM log AS Log JOIN t"},
        {"UPDATE t JOIN U USING (n) SET t.n = 1", "UPDATE t JOIN u USING (n) SET t.n = 1"},
        {"SELECT 'a' /*!50001 , 'b' */", "SELECT 'a' /*!50001 , 'c' */"},
    };
    for (const auto &[a, b] : different)
        EXPECT_NE(SchemaCompare::squash(a), SchemaCompare::squash(b)) << a;
    // Keywords, columns, functions and variables are the same in any letter case.
    const std::pair<QString, QString> same[] = {
        {"select  1 --  x\n\n+ 2", "SELECT 1\n--  x\n+2"},
        {"begin if X > 0 then set @Total = Now(); end if; end",
         "BEGIN\n  IF x>0 THEN SET @total=NOW();\n  END IF;\nEND"},
        {"select T.N from t as T", "SELECT T.n FROM t AS T"},
    };
    for (const auto &[a, b] : same)
        EXPECT_EQ(SchemaCompare::squash(a), SchemaCompare::squash(b)) << a;

    TestDatabase source("DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1;\n-- then\nDELETE FROM log; END//"),
        target("DELIMITER //\nCREATE PROCEDURE p() BEGIN SELECT 1;\n-- then DELETE FROM log;\nEND//");
    EXPECT_EQ(summary(SchemaCompare::diff(snapshot(source), snapshot(target))),
              QStringList{"alter procedure:p Definition differs"});
}

TEST(SchemaCompare, ALargeDatabaseReadsAsEachOfItsTablesReadsAlone)
{
    // More tables than a server's table cache holds by default, of every kind that the reads find.
    QStringList script{"SET SESSION foreign_key_checks = 0"};
    for (int i = 0; i < 1'000; ++i) {
        script << QString("CREATE TABLE t%1 (id INT PRIMARY KEY, parent INT, label VARCHAR(40) COMMENT 'l%1', amount "
                          "DECIMAL(10, 2) CHECK (amount >= %1), CONSTRAINT c%1 CHECK (label <> ''), KEY (label DESC), "
                          "FOREIGN KEY (parent) REFERENCES t%2 (id) ON DELETE CASCADE)")
                      .arg(i)
                      .arg(std::max(i - 1, 0));
    }
    TestDatabase db(script.join(';'));
    const QMap<QString, TableDesign> all = TableDesign::loadAll(db.client(), db.name());
    ASSERT_EQ(all.size(), 1'000);
    for (const int i : {0, 1, 499, 998, 999}) {
        const QString name = "t" + QString::number(i);
        const TableDesign alone = TableDesign::load(db.client(), db.name(), name);
        EXPECT_EQ(all.value(name).createSQL(), alone.createSQL());
        EXPECT_EQ(alone.checks.size(), 1u) << name;
        EXPECT_EQ(alone.foreignKeys.size(), 1u) << name;
        EXPECT_EQ(alone.indexes.size(), 3u) << name; // the key, label and the foreign key's own
    }
}

TEST(SchemaCompare, ReadOverFurtherConnectionsEachObjectReadsTheSame)
{
    TestDatabase db;
    HostileTable::create(db);
    db.run(R"(
        CREATE TABLE parent (id INT PRIMARY KEY, name VARCHAR(50), CHECK (id > 0), KEY (name(4)));
        CREATE TABLE child (id INT, FOREIGN KEY (id) REFERENCES parent (id) ON DELETE CASCADE);
        CREATE FUNCTION twice(n INT) RETURNS INT DETERMINISTIC RETURN n * 2;
        CREATE VIEW z AS SELECT id, _latin1'é' AS a FROM parent WITH LOCAL CHECK OPTION;
        CREATE SQL SECURITY INVOKER VIEW a AS SELECT twice(id) AS n FROM z;
        CREATE EVENT nightly ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM child;
        CREATE TRIGGER adopt AFTER INSERT ON parent FOR EACH ROW INSERT INTO child VALUES (NEW.id);
        -- The session's mode shapes what the server shows, on every connection that reads.
        SET SESSION sql_mode = 'ANSI_QUOTES';
        CREATE PROCEDURE report() SELECT "id" FROM parent;
    )");
    const SchemaSnapshot alone = snapshot(db);
    ReaderPool readers(db.client(), 3);
    // Its connections open while these wait, so that they take part in the reads.
    const auto wait = [](MySQLClient &client) { client.query("SELECT SLEEP(0.5)"); };
    readers.run({wait, wait, wait, wait});
    const SchemaSnapshot shared = SchemaSnapshot::load(readers, db.name());
    EXPECT_EQ(summary(SchemaCompare::diff(alone, shared)), QStringList());
    EXPECT_EQ(shared.tables.keys(), alone.tables.keys());
    EXPECT_EQ(shared.views, alone.views);
    EXPECT_EQ(shared.routines, alone.routines);
    EXPECT_EQ(shared.routineSettings, alone.routineSettings);
    EXPECT_EQ(shared.routines.size(), 4);
}

TEST(SchemaCompare, ReadsOnlyTheDatabaseOfThatVeryName)
{
    // The twin's name differs only in letter case; both hold quotes, a backslash and the wildcards of LIKE. The
    // server can't give foreign keys of one name to both.
    TestDatabase full({}, uniqueName("Twin'\\%_")), twin({}, full.name().toLower());
    full.run(R"(
        CREATE TABLE parent (id INT PRIMARY KEY, CHECK (id > 0));
        CREATE TABLE child (id INT, KEY (id));
        CREATE VIEW v AS SELECT id FROM parent;
        CREATE PROCEDURE p() SELECT 1;
        CREATE TRIGGER adopt AFTER INSERT ON parent FOR EACH ROW INSERT INTO child VALUES (NEW.id);
        CREATE EVENT nightly ON SCHEDULE EVERY 1 DAY DISABLE DO DELETE FROM child;
    )");
    const SchemaSnapshot none = snapshot(twin);
    EXPECT_TRUE(none.tables.isEmpty() && none.views.isEmpty() && none.routines.isEmpty());
    const SchemaSnapshot all = snapshot(full);
    EXPECT_EQ(all.tables.size(), 2);
    EXPECT_EQ(all.views.size(), 1);
    EXPECT_EQ(all.routines.size(), 3);
    sync(full, twin);
}

TEST(ScriptText, ANameCannotBreakOutOfAComment)
{
    const auto statements = SQL::split(ScriptText::comment("Sync a\nDROP TABLE t;\r\u2028DROP TABLE u;"));
    EXPECT_TRUE(statements.empty());
}

} // namespace
} // namespace tovra::test
