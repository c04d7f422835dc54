#include "Tovra/Model/CompareState.h"

#include "Tovra/Model/DataCompareState.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Schema/ScriptText.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {
namespace {

TEST(SchemaApply, ARoutineTheTargetRefusesStaysCallableWithItsGrantsAndDefiner)
{
    TestDatabase source("CREATE PROCEDURE hello() SELECT 'new' AS greeting"), target;
    const QString other = uniqueName("other"), limited = uniqueName("limited");
    target.run("CREATE USER " + other + "; CREATE DEFINER = " + other
               + " PROCEDURE hello() SQL SECURITY INVOKER SELECT 'old' AS greeting;"
                 "GRANT EXECUTE ON PROCEDURE "
               + target.name() + ".hello TO " + other + "; CREATE USER " + limited
               + " IDENTIFIED BY 'limited-secret'; GRANT SELECT, CREATE ROUTINE, ALTER ROUTINE, EXECUTE ON "
               + target.name() + ".* TO " + limited + "; GRANT SELECT ON mysql.proc TO " + limited);
    ConnectionProfile profile = target.profile();
    profile.id = QUuid::createUuid();
    profile.user = limited;
    Keychain::setPassword("limited-secret", profile.id);

    const SchemaSnapshot wanted = SchemaSnapshot::load(source.client(), source.name());
    const SchemaSnapshot present = SchemaSnapshot::load(*MySQLClient::connect(profile), target.name());
    const std::vector<SchemaChange> changes = SchemaCompare::diff(wanted, present);
    ASSERT_EQ(changes.size(), 1u);

    // Keeping the definer that it has in the target needs a right that this account lacks.
    const QString error = errorOf([&] { SchemaApply::run(profile, target.name(), present, changes); });
    const QString grants = target.rows("SHOW GRANTS FOR " + other).join('\n');
    target.run("DROP USER " + other + "; DROP USER " + limited);
    EXPECT_THAT(error.toStdString(), testing::HasSubstr("denied")) << error.toStdString();
    EXPECT_EQ(target.value("CALL hello()"), "old");
    EXPECT_THAT(grants.toStdString(), testing::HasSubstr("hello"));
    EXPECT_THAT(
        target.value("SELECT DEFINER FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = '" + target.name() + "'")
            .toStdString(),
        testing::StartsWith(other.toStdString()));
}

TEST(SchemaApply, ObjectsAreCreatedUnderTheModeAndTimeZoneTheirTextWasWrittenIn)
{
    // Under PIPES_AS_CONCAT, || joins text; under the server's usual mode the same body ORs two strings into 0. An
    // event's times are read in its time zone.
    const QString daily =
        "CREATE EVENT daily ON SCHEDULE EVERY 1 DAY STARTS '2030-01-01 03:00:00' DISABLE DO SET @a = 1";
    TestDatabase source("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',PIPES_AS_CONCAT');"
                        "CREATE PROCEDURE joined() SELECT 'a' || 'b' AS v;"
                        "CREATE PROCEDURE same() SELECT 'c' || 'd' AS v;"
                        "SET SESSION sql_mode = DEFAULT, SESSION time_zone = '+05:00';"
                        + daily + "; SET SESSION time_zone = DEFAULT"),
        target("CREATE PROCEDURE same() SELECT 'c' || 'd' AS v; SET SESSION time_zone = '+00:00';" + daily);
    const SchemaSnapshot wanted = SchemaSnapshot::load(source.client(), source.name());
    const SchemaSnapshot present = SchemaSnapshot::load(target.client(), target.name());
    const std::vector<SchemaChange> changes = SchemaCompare::diff(wanted, present);
    ASSERT_EQ(changes.size(), 3u);
    // What has the same text on both sides differs by its settings alone, and the script sets them too.
    QStringList details;
    for (const SchemaChange &change : changes)
        details << change.id() + ": " + change.details.join(' ');
    EXPECT_THAT(details.join('\n').toStdString(),
                testing::HasSubstr("procedure:same: Runs under sql_mode with PIPES_AS_CONCAT"));
    EXPECT_THAT(details.join('\n').toStdString(),
                testing::HasSubstr("event:daily: Keeps time in +05:00 in place of +00:00"));
    const QStringList script = SchemaCompare::script(changes, target.name());
    EXPECT_EQ(
        script.filter(QRegularExpression("^SET @tovra_sql_mode = .*, SESSION sql_mode = '[^']*PIPES_AS_CONCAT")).size(),
        2);
    EXPECT_EQ(script.filter("SESSION time_zone = '+05:00'").size(), 1);

    SchemaApply::run(target.profile(), target.name(), present, changes);
    EXPECT_EQ(target.value("CALL joined()"), "ab");
    EXPECT_EQ(target.value("CALL same()"), "cd");
    EXPECT_EQ(target.value("SELECT CONCAT(TIME_ZONE, ' ', CONVERT_TZ(STARTS, TIME_ZONE, '+00:00')) FROM "
                           "information_schema.EVENTS WHERE EVENT_SCHEMA = '"
                           + target.name() + "'"),
              "+05:00 2029-12-31 22:00:00");
    EXPECT_TRUE(SchemaCompare::diff(wanted, SchemaSnapshot::load(target.client(), target.name())).empty());
}

TEST(SchemaApply, ObjectsKeepTheCollationsTheirTextWasWrittenUnder)
{
    // Under utf8mb4_bin 'a' = 'A' is false; a parameter takes the database's collation, here a binary one too.
    const QString objects = "CREATE FUNCTION f() RETURNS INT RETURN 'a' = 'A';"
                            "CREATE FUNCTION h(v VARCHAR(5)) RETURNS INT RETURN v = 'A';"
                            "CREATE VIEW v AS SELECT 'a' = 'A' AS same;";
    TestDatabase source("ALTER DATABASE COLLATE latin1_bin; SET @c = @@collation_connection, collation_connection = "
                        "utf8mb4_bin;"
                        + objects + "SET collation_connection = @c; ALTER DATABASE COLLATE utf8mb4_general_ci");
    TestDatabase empty("ALTER DATABASE COLLATE utf8mb4_unicode_ci"),
        same("ALTER DATABASE COLLATE utf8mb4_unicode_ci;" + objects);
    const SchemaSnapshot wanted = SchemaSnapshot::load(source.client(), source.name());
    const QString probe = "SELECT CONCAT(f(), h('a'), (SELECT same FROM v), ' ', @@collation_database)";

    // The same text, written under other collations, is a difference.
    const SchemaSnapshot present = SchemaSnapshot::load(same.client(), same.name());
    QStringList details;
    for (const SchemaChange &change : SchemaCompare::diff(wanted, present))
        details << change.id() + ": " + change.details.join("; ");
    EXPECT_THAT(details.join('\n'), Has("function:f: Runs under collation_connection utf8mb4_bin in place of"));
    EXPECT_THAT(details.join('\n'), Has("function:h: Runs under collation_connection utf8mb4_bin in place of"));
    EXPECT_THAT(details.join('\n'), Has("Runs under database collation latin1_bin in place of utf8mb4_unicode_ci"));
    EXPECT_THAT(details.join('\n'), Has("view:v: Runs under collation_connection utf8mb4_bin"));
    // By way of the script's text, as the editor would run it.
    same.run(ScriptText::join(SchemaCompare::script(SchemaCompare::diff(wanted, present), same.name())));

    const SchemaSnapshot nothing = SchemaSnapshot::load(empty.client(), empty.name());
    SchemaApply::run(empty.profile(), empty.name(), nothing, SchemaCompare::diff(wanted, nothing));
    for (TestDatabase *target : {&same, &empty}) {
        EXPECT_EQ(target->value(probe), "000 utf8mb4_unicode_ci") << target->name();
        EXPECT_TRUE(SchemaCompare::diff(wanted, SchemaSnapshot::load(target->client(), target->name())).empty());
    }
}

TEST(SchemaApply, ObjectsOfEveryKindKeepTheirWholeContextAlsoUnderANSIQuotes)
{
    // The server prints the names of what was created under ANSI_QUOTES in double quotes.
    const QString objects = "CREATE TABLE t (n INT);"
                            "CREATE FUNCTION f() RETURNS INT RETURN 'a' = 'A';"
                            "CREATE PROCEDURE p() SELECT 'a' = 'A';"
                            "CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW SET NEW.n = 'a' = 'A';"
                            "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DISABLE DO SET @x = 'a' = 'A';"
                            "CREATE VIEW v AS SELECT 'a' = 'A' AS same;";
    TestDatabase source("ALTER DATABASE COLLATE latin1_bin; SET @c = @@collation_connection, sql_mode = "
                        "'ANSI_QUOTES', time_zone = '+03:00', character_set_client = latin1, collation_connection = "
                        "utf8mb4_bin;"
                        + objects
                        + "SET character_set_client = utf8mb4, collation_connection = @c, sql_mode = DEFAULT, "
                          "time_zone = DEFAULT; ALTER DATABASE COLLATE utf8mb4_general_ci");
    const QString contexts =
        "SELECT CONCAT_WS(' ', ROUTINE_NAME, SQL_MODE, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
        "DATABASE_COLLATION) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
        "UNION ALL SELECT CONCAT_WS(' ', TRIGGER_NAME, SQL_MODE, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
        "DATABASE_COLLATION) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
        "UNION ALL SELECT CONCAT_WS(' ', EVENT_NAME, SQL_MODE, TIME_ZONE, CHARACTER_SET_CLIENT, "
        "COLLATION_CONNECTION, DATABASE_COLLATION) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() "
        "UNION ALL SELECT CONCAT_WS(' ', TABLE_NAME, CHARACTER_SET_CLIENT, COLLATION_CONNECTION) "
        "FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1";
    const QStringList wantedContexts = source.rows(contexts);
    const SchemaSnapshot wanted = SchemaSnapshot::load(source.client(), source.name());

    TestDatabase applied(objects), scripted(objects), empty;
    QStringList details;
    for (const SchemaChange &change :
         SchemaCompare::diff(wanted, SchemaSnapshot::load(applied.client(), applied.name())))
        details << change.id() + ": " + change.details.join("; ");
    // Each setting is named for each object that has it: a view has no sql_mode and no database collation.
    for (const auto &[line, count] : {std::pair{"Runs under sql_mode with ANSI_QUOTES", 4},
                                      {"Runs under character_set_client latin1", 5},
                                      {"Runs under collation_connection utf8mb4_bin", 5},
                                      {"Runs under database collation latin1_bin", 4}})
        EXPECT_EQ(details.filter(line).size(), count) << details.join('\n');

    for (TestDatabase *target : {&applied, &empty}) {
        const SchemaSnapshot present = SchemaSnapshot::load(target->client(), target->name());
        SchemaApply::run(target->profile(), target->name(), present, SchemaCompare::diff(wanted, present));
    }
    scripted.run(ScriptText::join(SchemaCompare::script(
        SchemaCompare::diff(wanted, SchemaSnapshot::load(scripted.client(), scripted.name())), scripted.name())));
    for (TestDatabase *target : {&applied, &scripted, &empty}) {
        EXPECT_EQ(target->rows(contexts), wantedContexts) << target->name();
        EXPECT_TRUE(SchemaCompare::diff(wanted, SchemaSnapshot::load(target->client(), target->name())).empty());
    }
}

TEST(SchemaApply, AnAlteredObjectKeepsTheDefinerOfTheTarget)
{
    const std::tuple<QString, QString, QString> cases[] = {
        {"CREATE PROCEDURE `p`() SELECT 2", "a@%", "CREATE DEFINER=`a`@`%` PROCEDURE `p`() SELECT 2"},
        {"create trigger t before insert on x for each row set @a = 2", "b c@localhost",
         "CREATE DEFINER=`b c`@`localhost` trigger t before insert on x for each row set @a = 2"},
        {"CREATE OR REPLACE EVENT e ON SCHEDULE EVERY 1 DAY DO SET @a = 1", "we`ird@10.0.%",
         "CREATE OR REPLACE DEFINER=`we``ird`@`10.0.%` EVENT e ON SCHEDULE EVERY 1 DAY DO SET @a = 1"},
        // A role has no host; a definer already named gives way to the target's.
        {"CREATE OR REPLACE SQL SECURITY INVOKER VIEW `v` AS SELECT 1", "auditor",
         "CREATE OR REPLACE DEFINER=`auditor` SQL SECURITY INVOKER VIEW `v` AS SELECT 1"},
        {"CREATE OR REPLACE DEFINER = 'x'@'%' VIEW v AS SELECT 1", "a@h",
         "CREATE OR REPLACE DEFINER=`a`@`h` VIEW v AS SELECT 1"},
        {"DROP PROCEDURE IF EXISTS `p`", "a@%", "DROP PROCEDURE IF EXISTS `p`"},
        {"CREATE PROCEDURE `p`() SELECT 2", "", "CREATE PROCEDURE `p`() SELECT 2"},
    };
    for (const auto &[sql, account, expected] : cases)
        EXPECT_EQ(SchemaApply::withDefiner(sql, account), expected) << sql.toStdString();
}

TEST(SyncOrder, DeletesFromReferencingTablesFirst)
{
    using References = std::vector<std::pair<QString, QString>>;
    const std::tuple<QStringList, References, QStringList> cases[] = {
        {{"parent", "child"}, {{"child", "parent"}}, {"child", "parent"}},
        {{"a", "b", "c"}, {{"b", "a"}, {"c", "b"}}, {"c", "b", "a"}},
        {{"self", "x"}, {{"self", "self"}}, {"self", "x"}},
        {{"p", "q"}, {{"p", "q"}, {"q", "p"}}, {"q", "p"}}, // a cycle still lists each table once
        {{"t"}, {{"elsewhere", "t"}}, {"t"}},
    };
    for (const auto &[tables, references, expected] : cases)
        EXPECT_EQ(DataSync::childrenFirst(tables, references), expected) << tables.join(',').toStdString();
}

} // namespace
} // namespace tovra::test
