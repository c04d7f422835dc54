#include "TovraCore/Schema/ObjectSave.h"

#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Store/QueryLog.h"
#include "tests/support/CuttingProxy.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {
namespace {

/// An account of its own, which may do anything in the database but set another definer.
class Account
{
public:
    explicit Account(TestDatabase &db) : m_db(db), m_name(uniqueName("acct"))
    {
        db.run("CREATE USER " + grantee() + " IDENTIFIED BY 'pw-1'; GRANT ALL ON " + SQL::ident(db.name()) + ".* TO "
               + grantee());
    }
    ~Account()
    {
        try {
            m_db.run("DROP USER IF EXISTS " + grantee());
        } catch (const Error &) {
        }
    }
    QString grantee() const { return SQL::literal(m_name) + "@'%'"; }
    std::unique_ptr<MySQLClient> connect() const
    {
        ConnectionProfile profile = m_db.profile();
        profile.id = QUuid::createUuid();
        profile.user = m_name;
        return MySQLClient::connect(profile, "pw-1");
    }

private:
    TestDatabase &m_db;
    QString m_name;
};

ObjectSaveRequest edit(MySQLClient &client, ObjectKind kind, const QString &schema, const QString &name,
                       const QString &text)
{
    return {kind, schema, name, ObjectSave::read(client, kind, schema, name), text};
}

const QString twoStatements = "CREATE PROCEDURE p(IN n INT)\nBEGIN\n  DECLARE x INT DEFAULT n;\n  SET x = x + 1;\n"
                              "  SELECT x * 10 AS answer;\nEND";

TEST(ObjectSave, AProcedureOfSeveralStatementsKeepsTheGrantsOfOthers)
{
    TestDatabase db("CREATE PROCEDURE p(IN n INT) SELECT n AS answer");
    Account other(db);
    db.run("GRANT EXECUTE ON PROCEDURE " + SQL::qualified(db.name(), "p") + " TO " + other.grantee());

    const ObjectSaveResult result =
        ObjectSave::save(db.client(), edit(db.client(), ObjectKind::procedure, db.name(), "p", twoStatements + ";\n"));

    EXPECT_EQ(result, ObjectSaveResult{"p"});
    EXPECT_EQ(other.connect()->scalar("CALL " + SQL::qualified(db.name(), "p") + "(4)"), "50");
}

TEST(ObjectSave, TextThatIsNotOneCreateOfItsKindChangesNothing)
{
    TestDatabase db("CREATE TABLE t (id INT); CREATE PROCEDURE p() SELECT 7");
    const std::pair<QString, const char *> cases[] = {
        {"SELECT 1", "no CREATE PROCEDURE"},
        {"-- CREATE PROCEDURE p() SELECT 8", "no CREATE PROCEDURE"},
        {"CREATE FUNCTION p() RETURNS INT RETURN 8", "no CREATE PROCEDURE"},
        {"CREATE PROCEDURE p() SELECT 8; CREATE PROCEDURE q() SELECT 9", "2 CREATE PROCEDURE"},
        {"CREATE PROCEDURE mysql.p() SELECT 8", "in mysql, but this tab edits one in"},
        {"CREATE TABLE u (id INT); CREATE PROCEDURE p() SELECT 8", "Only the CREATE PROCEDURE"},
        {"CREATE PROCEDURE p() BEGIN SELECT 8 FROM; END", "SQL syntax"},
        {"CREATE PROCEDURE p() BEGIN DECLARE x INT; SET y = 1; END", "Unknown system variable"},
    };
    for (const auto &[text, message] : cases) {
        EXPECT_THAT(errorOf([&] {
                        ObjectSave::save(db.client(), edit(db.client(), ObjectKind::procedure, db.name(), "p", text));
                    }),
                    Has(message))
            << text;
        EXPECT_EQ(db.value("CALL p()"), "7") << text;
    }
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"), "1");
}

TEST(ObjectSave, ADefinerTheAccountMayNotSetIsRefusedBeforeAnythingIsDropped)
{
    TestDatabase db;
    Account account(db);
    const auto client = account.connect();
    for (const auto &[kind, create] : {std::pair{ObjectKind::procedure, "CREATE PROCEDURE p() SELECT 7"},
                                       {ObjectKind::function, "CREATE FUNCTION p() RETURNS INT RETURN 7"}}) {
        client->query(create);
        // Renaming takes the path that drops first.
        for (const QString name : {"p", "q"}) {
            const QString text = QString(create)
                                     .replace("CREATE", "CREATE DEFINER=`root`@`localhost`")
                                     .replace(" p(", ' ' + name + '(')
                                     .replace('7', '8');
            EXPECT_THAT(errorOf([&] { ObjectSave::save(*client, edit(*client, kind, db.name(), "p", text)); }),
                        Has("SET USER"));
            EXPECT_EQ(db.value(kind == ObjectKind::procedure ? "CALL p()" : "SELECT p()"), "7");
        }
        client->query(ObjectDDL::drop(kind, db.name(), "p"));
    }
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"), "0");
}

TEST(ObjectSave, ARenamedRoutineTakesItsGrantsAlongOrComesBackWhenTheNewOneFails)
{
    TestDatabase db("CREATE FUNCTION f() RETURNS INT RETURN 7");
    Account other(db);
    db.run("GRANT EXECUTE ON FUNCTION " + SQL::qualified(db.name(), "f") + " TO " + other.grantee());

    // The trial under a scratch name passes, but the name itself is taken.
    const QString failing = "CREATE FUNCTION g() RETURNS INT RETURN 8";
    ObjectSaveRequest request = edit(db.client(), ObjectKind::function, db.name(), "f", failing);
    db.run("CREATE FUNCTION g() RETURNS INT RETURN 9");
    EXPECT_THAT(errorOf([&] { ObjectSave::save(db.client(), request); }),
                testing::AllOf(Has("already exists"), Has("function f was left as it was")));
    EXPECT_EQ(db.value("SELECT f()"), "7");
    EXPECT_EQ(other.connect()->scalar("SELECT " + SQL::qualified(db.name(), "f") + "()"), "7");
    db.run("DROP FUNCTION g");

    EXPECT_EQ(ObjectSave::save(db.client(), request).name, "g");
    EXPECT_EQ(other.connect()->scalar("SELECT " + SQL::qualified(db.name(), "g") + "()"), "8");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"), "1");
}

TEST(ObjectSave, GrantsThatCouldNotBeReadAreNotLostInSilence)
{
    TestDatabase db;
    Account editor(db), other(db);
    // The editor may change its routine but not read who else may run it.
    const auto client = editor.connect();
    client->query("CREATE FUNCTION f() RETURNS INT RETURN 7");
    db.run("GRANT EXECUTE ON FUNCTION " + SQL::qualified(db.name(), "f") + " TO " + other.grantee());
    const ObjectSaveRequest request =
        edit(*client, ObjectKind::function, db.name(), "f", "CREATE FUNCTION g() RETURNS INT RETURN 8");
    const ObjectSaveResult saved = ObjectSave::save(*client, request);
    EXPECT_EQ(saved.name, "g");
    EXPECT_THAT(saved.warnings.join('\n'), Has("couldn't be read"));
}

TEST(ObjectSave, ARenameWhoseGrantsCannotBeGivenKeepsTheOldRoutine)
{
    TestDatabase db;
    Account editor(db), other(db);
    // The editor may read the grants but not give them.
    db.run("GRANT SELECT ON mysql.procs_priv TO " + editor.grantee());
    const auto client = editor.connect();
    client->query("CREATE FUNCTION f() RETURNS INT RETURN 7");
    db.run("GRANT EXECUTE ON FUNCTION " + SQL::qualified(db.name(), "f") + " TO " + other.grantee());
    const ObjectSaveRequest request =
        edit(*client, ObjectKind::function, db.name(), "f", "CREATE FUNCTION g() RETURNS INT RETURN 8");
    EXPECT_THAT(errorOf([&] { ObjectSave::save(*client, request); }),
                testing::AllOf(Has("Couldn't give back a grant"), Has("function f was left as it was")));
    EXPECT_EQ(other.connect()->scalar("SELECT " + SQL::qualified(db.name(), "f") + "()"), "7");
    EXPECT_EQ(db.rows("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"),
              QStringList{"f"});
}

TEST(ObjectSave, ARenamedViewKeepsTheGrantsOnItsColumnsOrStaysWhenTheyCannotBeGiven)
{
    TestDatabase db("CREATE TABLE t (a INT, b INT, `ü x` INT); CREATE VIEW v AS SELECT a, b, `ü x` FROM t");
    const QString users[] = {uniqueName("cols"), uniqueName("cols"), uniqueName("cols")};
    const QString grants[] = {"SELECT (a, b), UPDATE (b)", "SELECT (`ü x`)", "INSERT, SELECT (a)"};
    for (int i = 0; i < 3; ++i)
        db.run("CREATE USER " + SQL::literal(users[i]) + "@'%'; GRANT " + grants[i] + " ON "
               + SQL::qualified(db.name(), "v") + " TO " + SQL::literal(users[i]) + "@'%'"
               + (i == 2 ? " WITH GRANT OPTION" : ""));
    const auto held = [&](const QString &view) {
        const QString where = " WHERE Db = DATABASE() AND Table_name = " + SQL::literal(view);
        return db.rows("SELECT User, Table_priv, Column_priv FROM mysql.tables_priv" + where
                       + " UNION ALL SELECT User, Column_name, Column_priv FROM mysql.columns_priv" + where
                       + " ORDER BY 1, 2");
    };
    const QStringList before = held("v");
    ASSERT_EQ(before.size(), 3 + 4);

    // The new definition lacks a column that holds a grant: the server refuses it, so the old view stays whole.
    EXPECT_THAT(errorOf([&] {
                    ObjectSave::save(db.client(), edit(db.client(), ObjectKind::view, db.name(), "v",
                                                       "CREATE VIEW w AS SELECT a, `ü x` FROM t"));
                }),
                testing::AllOf(Has("Couldn't give back a grant"), Has("view v was left as it was")));
    EXPECT_EQ(held("v"), before);
    EXPECT_EQ(db.rows("SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE()"),
              QStringList{"v"});

    const ObjectSaveResult saved = ObjectSave::save(
        db.client(), edit(db.client(), ObjectKind::view, db.name(), "v", "CREATE VIEW w AS SELECT a, b, `ü x` FROM t"));
    EXPECT_EQ(saved.warnings, QStringList());
    EXPECT_EQ(held("w"), before);
    for (const QString &user : users)
        db.run("DROP USER " + SQL::literal(user) + "@'%'");
}

TEST(ObjectSave, ATriggerKeepsItsPlaceInTheFiringOrder)
{
    TestDatabase db("CREATE TABLE t (id INT, trail VARCHAR(20) NOT NULL DEFAULT '')");
    for (const char *name : {"a", "b", "c"}) {
        db.run(QString("CREATE TRIGGER %1 BEFORE INSERT ON t FOR EACH ROW SET NEW.trail = CONCAT(NEW.trail, '%1')")
                   .arg(name));
    }
    for (const char *name : {"a", "b", "c"}) {
        ObjectSaveRequest request = edit(db.client(), ObjectKind::trigger, db.name(), name, {});
        request.text =
            QString(request.original->sql).replace(QString("'%1'").arg(name), QString("'%1'").arg(name).toUpper());
        ObjectSave::save(db.client(), request);
    }
    db.run("INSERT INTO t (id) VALUES (1)");
    EXPECT_EQ(db.value("SELECT trail FROM t"), "ABC");
}

TEST(ObjectSave, RunsUnderTheObjectsOwnModeAndPutsTheSessionsBack)
{
    TestDatabase db("SET sql_mode = 'PIPES_AS_CONCAT'; CREATE FUNCTION f() RETURNS TEXT RETURN 'a' || 'b'; "
                    "SET time_zone = '+05:00'; CREATE EVENT e ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01 00:00:00' "
                    "DO SET @x = 1; SET sql_mode = 'STRICT_ALL_TABLES', time_zone = '+00:00'");
    ObjectSaveRequest function = edit(db.client(), ObjectKind::function, db.name(), "f", {});
    function.text = function.original->sql + " -- edited";
    ObjectSave::save(db.client(), function);
    ObjectSaveRequest event = edit(db.client(), ObjectKind::event, db.name(), "e", {});
    event.text = QString(event.original->sql).replace("SET @x = 1", "SET @x = 2");
    ObjectSave::save(db.client(), event);

    EXPECT_EQ(db.value("SELECT f()"), "ab");
    // Other tests share the server, and their events with it.
    EXPECT_EQ(db.rows("SELECT STATUS, STARTS, TIME_ZONE FROM information_schema.EVENTS WHERE EVENT_SCHEMA = '"
                      + db.name() + "'"),
              QStringList{"ENABLED|2031-01-01 00:00:00|+05:00"});
    EXPECT_EQ(db.value("SELECT CONCAT(@@SESSION.sql_mode, ' ', @@SESSION.time_zone)"), "STRICT_ALL_TABLES +00:00");
}

TEST(ObjectSave, AViewIsReplacedInPlaceOrCreatedUnderItsNewNameBeforeTheOldGoes)
{
    TestDatabase db("CREATE TABLE t (id INT); CREATE VIEW v AS SELECT id FROM t");
    ObjectSaveRequest request = edit(db.client(), ObjectKind::view, db.name(), "v", {});
    request.text = request.original->sql + " WHERE id > 1";
    EXPECT_EQ(ObjectSave::save(db.client(), request).name, "v");
    EXPECT_THAT(ObjectSave::read(db.client(), ObjectKind::view, db.name(), "v")->sql, Has("> 1"));

    request = edit(db.client(), ObjectKind::view, db.name(), "v", "CREATE VIEW w AS SELECT id FROM nowhere");
    EXPECT_THAT(errorOf([&] { ObjectSave::save(db.client(), request); }), Has("doesn't exist"));
    request.text = "CREATE VIEW w AS SELECT id FROM t";
    EXPECT_EQ(ObjectSave::save(db.client(), request).name, "w");
    EXPECT_EQ(db.rows("SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE()"),
              QStringList{"w"});
}

TEST(ObjectSave, ANewOrRenamedViewNeverReplacesAnotherOfThatName)
{
    TestDatabase db("CREATE TABLE t (id INT); CREATE VIEW v AS SELECT id FROM t; CREATE VIEW w AS SELECT 1 AS one");
    const ObjectSaveRequest created{ObjectKind::view, db.name(), std::nullopt, std::nullopt,
                                    "CREATE VIEW w AS SELECT id FROM t"};
    const ObjectSaveRequest renamed = edit(db.client(), ObjectKind::view, db.name(), "v", created.text);
    for (const ObjectSaveRequest &request : {created, renamed}) {
        EXPECT_THAT(errorOf([&] { ObjectSave::save(db.client(), request); }), Has("already exists"));
        EXPECT_EQ(db.rows("SELECT TABLE_NAME, VIEW_DEFINITION LIKE '%one%' FROM information_schema.VIEWS "
                          "WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1"),
                  (QStringList{"v|0", "w|1"}));
    }
}

TEST(ObjectSave, NeverReplacesWhatCouldNotBeReadOrHasChangedSince)
{
    TestDatabase db("CREATE PROCEDURE p() SELECT 7");
    for (const std::optional<ObjectDefinition> &original :
         {std::optional<ObjectDefinition>(), std::optional(ObjectDefinition{" "})}) {
        const ObjectSaveRequest request{ObjectKind::procedure, db.name(), "p", original, "CREATE PROCEDURE p() SELECT"};
        EXPECT_THAT(errorOf([&] { ObjectSave::save(db.client(), request); }), Has("couldn't be read"));
    }
    const ObjectSaveRequest stale =
        edit(db.client(), ObjectKind::procedure, db.name(), "p", "CREATE PROCEDURE p() SELECT 9");
    db.run("DROP PROCEDURE p; CREATE PROCEDURE p() SELECT 8");
    EXPECT_THAT(errorOf([&] { ObjectSave::save(db.client(), stale); }), Has("changed on the server"));
    db.run("DROP PROCEDURE p");
    EXPECT_THAT(errorOf([&] { ObjectSave::save(db.client(), stale); }), Has("any more"));
    db.run("CREATE PROCEDURE p() SELECT 7");
    EXPECT_EQ(db.value("CALL p()"), "7");
}

TEST(ObjectSave, NeverCommitsATransactionThatIsOpen)
{
    TestDatabase db("CREATE TABLE t (id INT); CREATE PROCEDURE p() SELECT 7; CREATE VIEW v AS SELECT id FROM t");
    MySQLClient &client = db.client();
    for (const auto &[kind, name, text] : {std::tuple{ObjectKind::procedure, "p", "CREATE PROCEDURE p() SELECT 8"},
                                           {ObjectKind::view, "v", "CREATE VIEW v AS SELECT id + 1 AS id FROM t"},
                                           {ObjectKind::function, "", "CREATE FUNCTION f() RETURNS INT RETURN 1"}}) {
        client.query("BEGIN");
        client.query("INSERT INTO t VALUES (1)");
        const ObjectSaveRequest request = QString(name).isEmpty()
                                              ? ObjectSaveRequest{kind, db.name(), std::nullopt, std::nullopt, text}
                                              : edit(client, kind, db.name(), name, text);
        EXPECT_THAT(errorOf([&] { ObjectSave::save(client, request); }), Has("transaction is open")) << text;
        EXPECT_TRUE(client.inTransaction());
        client.query("ROLLBACK");
        EXPECT_EQ(db.value("SELECT COUNT(*) FROM t"), "0") << text;
    }
    EXPECT_EQ(db.value("CALL p()"), "7");
    EXPECT_EQ(db.value("SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE()"), "1");
}

TEST(ObjectSave, ANewEventIsTriedDisabledAndCreatedAsWritten)
{
    TestDatabase db;
    const QString text =
        "CREATE EVENT e ON SCHEDULE EVERY 1 HOUR ON COMPLETION PRESERVE ENABLE COMMENT 'x' DO BEGIN SET @a = 1; END";
    EXPECT_EQ(ObjectSave::save(db.client(), {ObjectKind::event, db.name(), std::nullopt, std::nullopt, text}).name,
              "e");
    EXPECT_EQ(db.rows("SELECT EVENT_NAME, STATUS FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE()"),
              QStringList{"e|ENABLED"});
}

/// An object of each kind, before and after a rename, and what tells which one runs.
struct Renaming
{
    ObjectKind kind;
    QString oldName, newName, before, after;
    QString probe; ///< "%1" is the name
};

const Renaming renamings[] = {
    {ObjectKind::procedure, "p", "q", "CREATE PROCEDURE p() SELECT 7", "CREATE PROCEDURE q() SELECT 8", "CALL %1()"},
    {ObjectKind::function, "f", "g", "CREATE FUNCTION f() RETURNS INT RETURN 7",
     "CREATE FUNCTION g() RETURNS INT RETURN 8", "SELECT %1()"},
    {ObjectKind::trigger, "a", "b", "CREATE TRIGGER a BEFORE INSERT ON t FOR EACH ROW SET NEW.n = NEW.n + 7",
     "CREATE TRIGGER b BEFORE INSERT ON t FOR EACH ROW SET NEW.n = NEW.n + 8",
     "SELECT ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
     "TRIGGER_NAME = '%1'"},
    {ObjectKind::event, "e", "e2", "CREATE EVENT e ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01' DO SET @x = 7",
     "CREATE EVENT e2 ON SCHEDULE EVERY 1 DAY STARTS '2031-01-01' DO SET @x = 8",
     "SELECT CONCAT(STATUS, ' ', EVENT_DEFINITION) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() "
     "AND EVENT_NAME = '%1'"},
};

TEST(ObjectSave, ARenameCreatesTheNewObjectBeforeTheOldOneGoes)
{
    CuttingProxy proxy;
    for (const Renaming &case_ : renamings) {
        TestDatabase db("CREATE TABLE t (n INT); " + case_.before);
        Account other(db);
        const bool isRoutine = case_.kind == ObjectKind::procedure || case_.kind == ObjectKind::function;
        if (isRoutine)
            db.run("GRANT EXECUTE ON " + rawValue(case_.kind) + ' ' + SQL::qualified(db.name(), case_.oldName) + " TO "
                   + other.grantee());
        const QString oldProbe = db.value(case_.probe.arg(case_.oldName));
        const auto present = [&] {
            return db.rows("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                           "UNION ALL SELECT TRIGGER_NAME FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                           "DATABASE() UNION ALL SELECT EVENT_NAME FROM information_schema.EVENTS WHERE "
                           "EVENT_SCHEMA = DATABASE() ORDER BY 1");
        };
        const auto saveThrough = [&](const QByteArray &statement, CuttingProxy::When when) {
            const auto client = MySQLClient::connect(proxy.profile(db.profile()));
            const ObjectSaveRequest request = edit(*client, case_.kind, db.name(), case_.oldName, case_.after);
            proxy.cutAt(statement, when);
            const QString error = errorOf([&] { ObjectSave::save(*client, request); });
            EXPECT_TRUE(proxy.hasCut()) << case_.after;
            return error;
        };

        // The server dies before it has the new one: the old one stays whole.
        EXPECT_THAT(
            saveThrough(case_.after.section(' ', 0, 2).toUtf8(), CuttingProxy::When::before),
            Has("wasn't created, and the " + rawValue(case_.kind) + ' ' + case_.oldName + " is still as it was"));
        EXPECT_EQ(present(), QStringList{case_.oldName}) << case_.after;
        EXPECT_EQ(db.value(case_.probe.arg(case_.oldName)), oldProbe);

        // It dies as the old one is dropped: the new one has taken its place, grants and all.
        EXPECT_THAT(
            saveThrough(ObjectDDL::drop(case_.kind, db.name(), case_.oldName).toUtf8(), CuttingProxy::When::after),
            Has("was created in place of"));
        EXPECT_EQ(present(), QStringList{case_.newName}) << case_.after;
        if (isRoutine) {
            EXPECT_EQ(other.connect()->scalar(case_.probe.arg(SQL::qualified(db.name(), case_.newName))), "8");
        }

        // Undisturbed, an event is enabled once it is the only one.
        db.run(ObjectDDL::drop(case_.kind, db.name(), case_.newName) + ';' + case_.before);
        ObjectSave::save(db.client(), edit(db.client(), case_.kind, db.name(), case_.oldName, case_.after));
        EXPECT_EQ(present(), QStringList{case_.newName});
        EXPECT_THAT(db.value(case_.probe.arg(case_.newName)), Has("8"));
        if (case_.kind == ObjectKind::event) {
            EXPECT_THAT(db.value(case_.probe.arg(case_.newName)), Has("ENABLED"));
        }
    }
}

TEST(ObjectSave, ARenameToAnOddOrRecasedNameKeepsTheGrantsOfOthers)
{
    TestDatabase db;
    Account other(db);
    const QString on = SQL::ident(db.name()) + '.';
    struct Case
    {
        ObjectKind kind;
        QString before, oldName, after, grant, probe; ///< "%1" is the new name, qualified
    };
    const Case cases[] = {
        {ObjectKind::procedure, "CREATE PROCEDURE `we``ird é`() COMMENT 'c' SELECT 7", "we`ird é",
         "CREATE DEFINER=CURRENT_USER PROCEDURE `new ü`() COMMENT 'c' SELECT 8", "EXECUTE ON PROCEDURE", "CALL %1()"},
        // Routine names are the same in any letter case, so this one is saved in place.
        {ObjectKind::function, "CREATE FUNCTION f() RETURNS INT RETURN 7", "f",
         "CREATE FUNCTION F() RETURNS INT RETURN 8", "EXECUTE ON FUNCTION", "SELECT %1()"},
        {ObjectKind::view, "CREATE VIEW `v 1` AS SELECT 7 AS n", "v 1", "CREATE VIEW `v ü` AS SELECT 8 AS n",
         "SELECT ON", "SELECT n FROM %1"},
    };
    for (const Case &case_ : cases) {
        db.run(case_.before);
        db.run("GRANT " + case_.grant + ' ' + on + SQL::ident(case_.oldName) + " TO " + other.grantee());
        const ObjectSaveResult saved =
            ObjectSave::save(db.client(), edit(db.client(), case_.kind, db.name(), case_.oldName, case_.after));
        EXPECT_EQ(saved.warnings, QStringList()) << case_.after;
        EXPECT_EQ(other.connect()->scalar(case_.probe.arg(on + SQL::ident(saved.name))), "8") << case_.after;
    }
    EXPECT_EQ(db.rows("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() UNION "
                      "ALL SELECT TABLE_NAME FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1"),
              (QStringList{"F", "new ü", "v ü"}));

    // An event keeps its status, whatever its name becomes.
    db.run("CREATE EVENT e ON SCHEDULE EVERY 1 DAY ON COMPLETION PRESERVE DISABLE COMMENT 'x' DO SET @a = 1");
    for (const auto &[oldName, newName] : {std::pair{"e", "`e é`"}, {"e é", "`E É`"}}) {
        ObjectSaveRequest request = edit(db.client(), ObjectKind::event, db.name(), oldName, {});
        request.text = QString(request.original->sql).replace(SQL::ident(oldName), newName);
        ObjectSave::save(db.client(), request);
    }
    EXPECT_EQ(db.rows("SELECT EVENT_NAME, STATUS, ON_COMPLETION FROM information_schema.EVENTS WHERE EVENT_SCHEMA = '"
                      + db.name() + "'"),
              QStringList{"E É|DISABLED|PRESERVE"});
}

TEST(ObjectSave, ARenameWhoseOldObjectCannotBeDroppedSaysThatBothAreThere)
{
    TestDatabase db("CREATE FUNCTION f() RETURNS INT RETURN 7");
    // The editor may read every routine and create its own, but not drop another's.
    const QString editor = uniqueName("editor");
    db.run("CREATE USER " + editor + " IDENTIFIED BY 'pw-2'; GRANT CREATE ROUTINE, EXECUTE ON " + SQL::ident(db.name())
           + ".* TO " + editor + "; GRANT SELECT ON mysql.proc TO " + editor);
    ConnectionProfile profile = db.profile();
    profile.id = QUuid::createUuid();
    profile.user = editor;
    const auto client = MySQLClient::connect(profile, "pw-2");
    const ObjectSaveRequest request =
        edit(*client, ObjectKind::function, db.name(), "f", "CREATE FUNCTION g() RETURNS INT RETURN 8");
    EXPECT_THAT(errorOf([&] { ObjectSave::save(*client, request); }),
                Has("The function g was created beside the function f, which couldn't be dropped."));
    EXPECT_EQ(db.value("SELECT CONCAT(f(), g())"), "78");
    db.run("DROP USER " + editor);
}

TEST(ObjectSave, AfterALostConnectionSaysWhichDefinitionTheServerHolds)
{
    CuttingProxy proxy;
    TestDatabase db("CREATE PROCEDURE p() SELECT 7");
    const auto saveThrough = [&](const std::optional<QString> &name, const QString &text, CuttingProxy::When when) {
        const auto client = MySQLClient::connect(proxy.profile(db.profile()));
        const ObjectSaveRequest request =
            name ? edit(*client, ObjectKind::procedure, db.name(), *name, text)
                 : ObjectSaveRequest{ObjectKind::procedure, db.name(), std::nullopt, std::nullopt, text};
        // The creation under its own name, not its trial under a scratch one.
        proxy.cutAt(text.section('(', 0, 0).section(' ', -2).toUtf8() + "()", when);
        return errorOf([&] { ObjectSave::save(*client, request); });
    };
    using enum CuttingProxy::When;
    EXPECT_THAT(saveThrough("p", "CREATE PROCEDURE p() SELECT 8", before),
                testing::AllOf(Has("Lost connection"), Has("still holds the previous definition of p")));
    EXPECT_EQ(db.value("CALL p()"), "7");
    EXPECT_THAT(saveThrough("p", "CREATE PROCEDURE p() SELECT 8", after), Has("holds the new definition of p"));
    EXPECT_EQ(db.value("CALL p()"), "8");
    EXPECT_THAT(saveThrough(std::nullopt, "CREATE PROCEDURE n() SELECT 9", before), Has("procedure n wasn't created"));
    EXPECT_THAT(saveThrough(std::nullopt, "CREATE PROCEDURE n() SELECT 9", after), Has("procedure n was created"));
    EXPECT_EQ(db.value("CALL n()"), "9");
}

TEST(ObjectSave, RemovesOnlyTheScratchObjectsThatACutOffSaveLeftBehind)
{
    CuttingProxy proxy;
    TestDatabase db("CREATE PROCEDURE p() SELECT 7; CREATE PROCEDURE tovra_check_mine() SELECT 1; "
                    "CREATE EVENT tovra_check_0123456789ABCDEF ON SCHEDULE EVERY 1 DAY DISABLE DO SET @a = 1");
    {
        const auto client = MySQLClient::connect(proxy.profile(db.profile()));
        const ObjectSaveRequest request =
            edit(*client, ObjectKind::procedure, db.name(), "p", "CREATE PROCEDURE p() SELECT 8");
        proxy.cutAt("tovra_check_", CuttingProxy::When::after);
        EXPECT_THAT(errorOf([&] { ObjectSave::save(*client, request); }), Has("previous definition of p"));
    }
    const QString routines =
        "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() ORDER BY 1";
    const QStringList leftBehind = db.rows(routines);
    ASSERT_EQ(leftBehind.size(), 3);
    EXPECT_TRUE(ObjectSave::isScratchName(leftBehind[1])) << leftBehind[1];

    const ObjectSaveResult saved = ObjectSave::save(
        db.client(), edit(db.client(), ObjectKind::procedure, db.name(), "p", "CREATE PROCEDURE p() SELECT 8"));
    EXPECT_EQ(saved.warnings, QStringList{"Removed the procedure " + leftBehind[1]
                                          + ", which a save that was cut off had left behind."});
    EXPECT_EQ(db.rows(routines), (QStringList{"p", "tovra_check_mine"}));
    EXPECT_EQ(db.rows("SELECT EVENT_NAME FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE()"),
              QStringList{"tovra_check_0123456789ABCDEF"});

    // What a database whose name differs only in letter case was left with is its own.
    TestDatabase twin("CREATE EVENT tovra_check_0123456789abcdef ON SCHEDULE EVERY 1 DAY DISABLE DO SET @a = 1",
                      db.name().toUpper());
    EXPECT_EQ(ObjectSave::save(db.client(), edit(db.client(), ObjectKind::procedure, db.name(), "p",
                                                 "CREATE PROCEDURE p() SELECT 9"))
                  .warnings,
              QStringList());
    EXPECT_EQ(twin.rows("SHOW CREATE EVENT tovra_check_0123456789abcdef").size(), 1);
}

TEST(ObjectSave, KeepsTheWholeCreationContext)
{
    // Created under another collation of the connection and of the database than this session has now.
    TestDatabase db(
        "ALTER DATABASE COLLATE latin1_bin; CREATE TABLE t (n INT);"
        "SET @c = @@collation_connection, character_set_client = latin1, collation_connection = utf8mb4_bin;"
        "CREATE FUNCTION f() RETURNS INT RETURN 'a' = 'A';"
        "CREATE FUNCTION h(v VARCHAR(5)) RETURNS INT RETURN v = 'A';"
        "CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW SET NEW.n = 'a' = 'A';"
        "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DISABLE DO SET @x = 'a' = 'A';"
        "CREATE VIEW v AS SELECT 'a' = 'A' AS same;"
        "SET character_set_client = utf8mb4, collation_connection = @c;"
        "ALTER DATABASE COLLATE utf8mb4_general_ci");
    const QString contexts =
        "SELECT CONCAT_WS(' ', ROUTINE_NAME, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
        "DATABASE_COLLATION) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
        "UNION ALL SELECT CONCAT_WS(' ', TRIGGER_NAME, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
        "DATABASE_COLLATION) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() "
        "UNION ALL SELECT CONCAT_WS(' ', EVENT_NAME, CHARACTER_SET_CLIENT, COLLATION_CONNECTION, "
        "DATABASE_COLLATION) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = DATABASE() "
        "UNION ALL SELECT CONCAT_WS(' ', TABLE_NAME, CHARACTER_SET_CLIENT, COLLATION_CONNECTION) "
        "FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1";
    const QStringList before = db.rows(contexts);
    ASSERT_EQ(before, (QStringList{"e latin1 utf8mb4_bin latin1_bin", "f latin1 utf8mb4_bin latin1_bin",
                                   "g latin1 utf8mb4_bin latin1_bin", "h latin1 utf8mb4_bin latin1_bin",
                                   "v latin1 utf8mb4_bin"}));
    const QString session =
        "SELECT CONCAT_WS(' ', @@character_set_client, @@collation_connection, @@collation_database)";
    const QString sessionBefore = db.value(session);
    for (const auto &[kind, name] : {std::pair{ObjectKind::function, "f"},
                                     {ObjectKind::function, "h"},
                                     {ObjectKind::trigger, "g"},
                                     {ObjectKind::event, "e"},
                                     {ObjectKind::view, "v"}}) {
        ObjectSaveRequest request = edit(db.client(), kind, db.name(), name, {});
        request.text = request.original->sql;
        ObjectSave::save(db.client(), request);
    }
    EXPECT_EQ(db.rows(contexts), before);
    // Each would say 1 under this session's collations.
    db.run("INSERT INTO t VALUES (1)");
    EXPECT_EQ(db.value("SELECT CONCAT(f(), h('a'), (SELECT n FROM t), (SELECT same FROM v))"), "0000");
    EXPECT_EQ(db.value(session), sessionBefore);
}

TEST(ObjectSave, AnObjectWrittenUnderANSIQuotesIsSavedInPlace)
{
    // The server prints its name in double quotes, which name it under that mode.
    TestDatabase db("CREATE TABLE t (n INT); SET sql_mode = 'ANSI_QUOTES';"
                    "CREATE PROCEDURE \"p q\"() SELECT \"n\" FROM t; CREATE FUNCTION f() RETURNS INT RETURN 7;"
                    "CREATE TRIGGER \"g\" BEFORE INSERT ON \"t\" FOR EACH ROW SET NEW.n = 7;"
                    "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DISABLE DO SET @a = 7; SET sql_mode = DEFAULT");
    for (const auto &[kind, name] : {std::pair{ObjectKind::procedure, "p q"},
                                     {ObjectKind::function, "f"},
                                     {ObjectKind::trigger, "g"},
                                     {ObjectKind::event, "e"}}) {
        ObjectSaveRequest request = edit(db.client(), kind, db.name(), name, {});
        request.text = QString(request.original->sql).replace('7', '8');
        EXPECT_EQ(ObjectSave::save(db.client(), request), ObjectSaveResult{name});
    }
    EXPECT_EQ(db.rows("SELECT CONCAT(ROUTINE_NAME, ' ', SQL_MODE) FROM information_schema.ROUTINES WHERE "
                      "ROUTINE_SCHEMA = DATABASE() UNION ALL SELECT CONCAT(TRIGGER_NAME, ' ', SQL_MODE) FROM "
                      "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() UNION ALL SELECT "
                      "CONCAT(EVENT_NAME, ' ', SQL_MODE) FROM information_schema.EVENTS WHERE EVENT_SCHEMA = "
                      "DATABASE() ORDER BY 1"),
              (QStringList{"e ANSI_QUOTES", "f ANSI_QUOTES", "g ANSI_QUOTES", "p q ANSI_QUOTES"}));
    EXPECT_EQ(db.value("SELECT f()"), "8");
}

TEST(ObjectSave, KeepsEveryCharacterOfATextThatItsOwnCharacterSetCannotCarry)
{
    TestDatabase db("SET character_set_client = utf8mb3; CREATE PROCEDURE p() SELECT 'é' AS v; "
                    "SET character_set_client = utf8mb4");
    const QString client = "SELECT CHARACTER_SET_CLIENT FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
                           "DATABASE()";
    const std::tuple<QString, QString, QStringList> cases[] = {
        // What utf8mb3 holds is saved under it.
        {"ü", "utf8mb3", {}},
        {"😀",
         "utf8mb4",
         {"It was created under character_set_client utf8mb4 in place of utf8mb3, which can't carry every character "
          "of its text."}},
    };
    for (const auto &[text, charset, warnings] : cases) {
        ObjectSaveRequest request = edit(db.client(), ObjectKind::procedure, db.name(), "p", {});
        request.text = "CREATE PROCEDURE p() SELECT '" + text + "' AS v";
        EXPECT_EQ(ObjectSave::save(db.client(), request).warnings, warnings);
        EXPECT_EQ(db.value("CALL p()"), text);
        EXPECT_EQ(db.value(client), charset);
    }
}

TEST(ObjectSave, TextBeyondTheCreateIsRefusedBeforeAnythingIsSent)
{
    TestDatabase db("CREATE TABLE t (n INT); INSERT INTO t VALUES (1);"
                    "CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW SET NEW.n = 2");
    const QString update = "UPDATE t SET n = CASE WHEN n = 1 THEN 5 END";
    const QString head = "CREATE TRIGGER g BEFORE INSERT ON t FOR EACH ROW ";
    const QString texts[] = {
        head + "SET NEW.n = 3; " + update,
        head + "BEGIN SET NEW.n = 3; END; " + update,
        head + "IF NEW.n > 0 THEN SET NEW.n = 3; END IF; " + update + ';',
        "DELIMITER //\n" + head + "SET NEW.n = 3; " + update + "//\nDELIMITER ;",
        head + "SET NEW.n = 3; -- and then\n" + update,
    };
    for (const QString &text : texts) {
        EXPECT_THAT(errorOf([&] {
                        ObjectSave::save(db.client(), edit(db.client(), ObjectKind::trigger, db.name(), "g", text));
                    }),
                    Has("another statement follows it: UPDATE t SET n"))
            << text;
    }
    // Where the quote of what follows is cut, a character of two units stands.
    const QString emoji = head + "SET NEW.n = 3; UPDATE t SET n = 1 WHERE '" + QString(33, u'x') + "\U0001F600' <> ''";
    EXPECT_TRUE(errorOf([&] {
                    ObjectSave::save(db.client(), edit(db.client(), ObjectKind::trigger, db.name(), "g", emoji));
                }).isValidUtf16());
    for (const QueryLogEntry &entry : QueryLog::shared().entries())
        EXPECT_THAT(entry.sql, testing::Not(Has("THEN 5"))) << entry.sql;
    EXPECT_EQ(db.value("SELECT n FROM t"), "1");
    EXPECT_THAT(ObjectSave::read(db.client(), ObjectKind::trigger, db.name(), "g")->sql, Has("NEW.n = 2"));
}

TEST(ObjectSave, AProgramOfNestedBlocksIsSavedWholeAndNothingMayFollowIt)
{
    TestDatabase db("CREATE TABLE t (n INT); INSERT INTO t VALUES (1); CREATE PROCEDURE p() SELECT 0");
    // Each body sets @r to 7 when it runs to its end.
    const QString bodies[] = {
        "BEGIN IF EXISTS (SELECT 1 FROM t) THEN SET @r = 6; END IF; SET @r = @r + 1; END",
        "BEGIN DECLARE done INT DEFAULT 0; IF NOT done THEN SET @r = 7; END IF; IF NOT EXISTS (SELECT 1 FROM t "
        "WHERE n = 9) THEN SET @r = @r; END IF; END",
        "IF NOT EXISTS (SELECT 1 FROM t WHERE n = 9) THEN SET @r = 7; END IF",
        "outer_: BEGIN DECLARE i INT DEFAULT 0; DECLARE CONTINUE HANDLER FOR NOT FOUND BEGIN END; "
        "l: LOOP SET i = i + 1; IF i > 2 THEN LEAVE l; END IF; END LOOP l; "
        "r: REPEAT SET i = i + 1; UNTIL i > 4 END REPEAT r; w: WHILE i < 6 DO SET i = i + 1; END WHILE w; "
        "CASE i WHEN 6 THEN SET @r = CASE WHEN i = 6 THEN i + 1 END; ELSE BEGIN END; END CASE; END outer_",
        "BEGIN DROP TEMPORARY TABLE IF EXISTS x; CREATE TEMPORARY TABLE IF NOT EXISTS x (a INT); "
        "SET @r = IF(1, 7, 0); SELECT 'END; IF' INTO @s; END",
        // Words that only name columns here.
        "BEGIN SELECT 7, 0 AS end INTO @r, @s; SET @r = @r; END",
        "BEGIN SELECT 1 AS begin INTO @s; SELECT begin + 6 INTO @r FROM (SELECT 1 AS begin) AS t; END",
    };
    for (const QString &body : bodies) {
        const QString text = "CREATE PROCEDURE p()\n" + body;
        for (const QString &after : {QString(), QString(";\n-- done\n")}) {
            ObjectSave::save(db.client(), edit(db.client(), ObjectKind::procedure, db.name(), "p", text + after));
            db.run("SET @r = 0; CALL p()");
            EXPECT_EQ(db.value("SELECT @r"), "7") << text;
        }
        for (const QString &after : {QString("; UPDATE t SET n = 5"), QString(" /* x */;\nUPDATE t SET n = 5;")}) {
            EXPECT_THAT(errorOf([&] {
                            ObjectSave::save(db.client(),
                                             edit(db.client(), ObjectKind::procedure, db.name(), "p", text + after));
                        }),
                        Has("another statement follows it: UPDATE t"))
                << text + after;
        }
    }
    EXPECT_EQ(db.value("SELECT n FROM t"), "1");
}

} // namespace
} // namespace tovra::test
