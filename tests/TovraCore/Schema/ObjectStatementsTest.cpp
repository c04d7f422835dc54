#include "TovraCore/Schema/DBObject.h"
#include "TovraCore/Schema/DatabaseDDL.h"
#include "TovraCore/Schema/TableColumns.h"
#include "TovraCore/Schema/TableOps.h"
#include "tests/support/HostileTable.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

TEST(ObjectDDL, NormalizeFindsTheWholeCreateStatement)
{
    const QString procedure =
        "CREATE PROCEDURE p()\nBEGIN\n  SELECT t.end FROM t;\n\n  IF 1 THEN SELECT 2; END IF;\nEND";
    const QString trigger = "CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW IF 1 THEN SET @a = 1; END IF";
    const std::pair<QString, QString> cases[] = {
        {"\n" + procedure + ";\n", procedure},
        {"USE shop;\n" + procedure + ";\nCALL p();", procedure},
        {"DELIMITER //\n" + procedure + "//\nDELIMITER ;\nSELECT CASE WHEN 1 THEN 2 END", procedure},
        {trigger + ';', trigger},
        {"CREATE VIEW v AS SELECT 1; SELECT CASE WHEN 1 THEN 2 END", "CREATE VIEW v AS SELECT 1"},
        {"-- nothing", "-- nothing"},
        {"CREATE FUNCTION f(n INT) RETURNS INT BEGIN DECLARE x INT DEFAULT IF(n > 0, 1, 2); l: LOOP LEAVE l; END "
         "LOOP; REPEAT SET x = x + 1; UNTIL x > 3 END REPEAT; WHILE x > 0 DO SET x = x - 1; END WHILE; CASE x WHEN 0 "
         "THEN SET x = CASE WHEN n THEN 1 END; END CASE; DROP TEMPORARY TABLE IF EXISTS t; RETURN x; END;\nSELECT f(1)",
         "CREATE FUNCTION f(n INT) RETURNS INT BEGIN DECLARE x INT DEFAULT IF(n > 0, 1, 2); l: LOOP LEAVE l; END "
         "LOOP; REPEAT SET x = x + 1; UNTIL x > 3 END REPEAT; WHILE x > 0 DO SET x = x - 1; END WHILE; CASE x WHEN 0 "
         "THEN SET x = CASE WHEN n THEN 1 END; END CASE; DROP TEMPORARY TABLE IF EXISTS t; RETURN x; END"},
        {"CREATE PROCEDURE p() SELECT 'END; x' /* END; */; SELECT 2",
         "CREATE PROCEDURE p() SELECT 'END; x' /* END; */"},
        {"USE a; USE b", "USE a; USE b"},
    };
    for (const auto &[text, statement] : cases)
        EXPECT_EQ(ObjectDDL::normalize(text), statement) << text;
}

TEST(ObjectDDL, ReadsTheNameOfWhatIsCreated)
{
    const std::pair<QString, std::optional<QString>> cases[] = {
        {"CREATE OR REPLACE ALGORITHM=MERGE VIEW `shop`.`a``b` AS SELECT 1", "a`b"},
        {"create procedure if not exists p1() BEGIN END", "p1"},
        {"CREATE DEFINER=`event`@`%` FUNCTION f() RETURNS INT RETURN 1", "f"},
        {"CREATE TABLE t (id INT)", std::nullopt},
        {"CREATE VIEW", std::nullopt},
    };
    for (const auto &[text, name] : cases)
        EXPECT_EQ(ObjectDDL::name(text), name) << text;
}

TEST(DBObject, TemplatesCanBeCreatedListedReadAndDropped)
{
    TestDatabase db("CREATE TABLE `a``b` (id INT, created_at DATE); SET @mode = @@sql_mode, sql_mode = ORACLE");
    db.client().query("CREATE PACKAGE pack AS PROCEDURE p; END");
    db.run("SET sql_mode = @mode");
    for (const ObjectKind kind : allCases<ObjectKind>())
        db.client().query(ObjectDDL::normalize(ObjectDDL::templateSQL(kind, "a`b")));

    std::vector<DBObject> objects = DBObject::list(db.client(), db.name());
    using enum ObjectKind;
    EXPECT_EQ(objects, (std::vector<DBObject>{{function, db.name(), "new_function", "→ int(11)"},
                                              {procedure, db.name(), "new_procedure"},
                                              {trigger, db.name(), "new_trigger", "BEFORE INSERT on a`b"},
                                              {event, db.name(), "new_event", "every 1 day · enabled"}}));
    objects.push_back({view, db.name(), "new_view"});
    for (const DBObject &object : objects) {
        EXPECT_EQ(ObjectDDL::name(object.loadCreateSQL(db.client()).value()), object.name);
        db.run(ObjectDDL::drop(object.kind, object.schema, object.name));
    }
    EXPECT_TRUE(DBObject::list(db.client(), db.name()).empty());
}

TEST(DatabaseDDL, OffersOnlyCollationsThatTheServerHas)
{
    TestDatabase db;
    for (const QString &collation : DatabaseDDL::collations(db.client().flavor())) {
        const QString charset = collation.isEmpty() ? "utf8mb4" : collation.section('_', 0, 0);
        EXPECT_EQ(errorOf([&] { db.run(DatabaseDDL::alter(db.name(), charset, collation)); }), "");
    }
    EXPECT_TRUE(DatabaseDDL::collations(ServerFlavor::parse("8.4.0")).contains("utf8mb4_0900_ai_ci"));
}

TEST(TableOps, ADuplicateKeepsInvisibleColumnsAndSkipsGeneratedOnes)
{
    TestDatabase db;
    HostileTable::create(db);
    HostileTable::fill(db, false);
    const QStringList values = HostileTable::values(db);
    db.run(TableOps::rename(db.name(), "hostile", "old`one"));
    db.run(TableOps::duplicateStructure(db.name(), "old`one", "hostile"));
    db.run("SET sql_mode = 'STRICT_ALL_TABLES,NO_AUTO_VALUE_ON_ZERO'");
    db.run(TableOps::copyData(loadTableColumns(db.client(), db.name(), "old`one"), "hostile"));
    EXPECT_EQ(HostileTable::values(db), values);
}

} // namespace
} // namespace tovra::test
