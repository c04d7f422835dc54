#include "TovraCore/Schema/ObjectSave.h"

#include "TovraCore/SQL/Quoting.h"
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
                testing::AllOf(Has("already exists"), Has("put back")));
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

TEST(ObjectSave, APutBackThatCouldNotGiveBackTheGrantsSaysSo)
{
    TestDatabase db("CREATE FUNCTION g() RETURNS INT RETURN 9");
    Account editor(db), other(db);
    // The editor may read the grants but not give them.
    db.run("GRANT SELECT ON mysql.procs_priv TO " + editor.grantee());
    const auto client = editor.connect();
    client->query("CREATE FUNCTION f() RETURNS INT RETURN 7");
    db.run("GRANT EXECUTE ON FUNCTION " + SQL::qualified(db.name(), "f") + " TO " + other.grantee());
    const ObjectSaveRequest request =
        edit(*client, ObjectKind::function, db.name(), "f", "CREATE FUNCTION g() RETURNS INT RETURN 8");
    EXPECT_THAT(errorOf([&] { ObjectSave::save(*client, request); }),
                testing::AllOf(Has("already exists"), Has("Couldn't give back a grant")));
    EXPECT_EQ(db.value("SELECT f()"), "7");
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

} // namespace
} // namespace tovra::test
