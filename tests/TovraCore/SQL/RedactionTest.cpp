#include "TovraCore/SQL/Redaction.h"

#include "tests/support/Test.h"

using namespace tovra;

TEST(Redaction, MasksEveryFormOfPassword)
{
    // "§" stands for each of the secrets below, and then for the mask.
    for (const QString form : {
             "CREATE USER 'a'@'%' IDENTIFIED BY §, 'b' identified by§ WITH MAX_USER_CONNECTIONS 2",
             "ALTER USER a IDENTIFIED WITH 'plugin' AS § REQUIRE SUBJECT 'me'",
             "ALTER USER a IDENTIFIED BY /* new */ § REPLACE §",
             "GRANT ALL ON *.* TO a IDENTIFIED BY PASSWORD §;",
             "CREATE USER a IDENTIFIED VIA ed25519 USING PASSWORD(§) OR mysql_native_password USING §",
             "SET PASSWORD FOR 'a'@'%' = §",
             "SET PASSWORD = PASSWORD(§)",
             "CHANGE MASTER TO MASTER_USER='u', MASTER_PASSWORD=§",
             "/*!50700 CREATE USER a IDENTIFIED BY § */",
             "CREATE USER a /*!IDENTIFIED BY §*/, b /*M!100000 IDENTIFIED BY §*/",
             "CREATE USER a IDENTIFIED /*!BY*/ §",
             "SELECT 1 -- CREATE USER a IDENTIFIED BY §",
             "CREATE USER a IDENTIFED BY §",
             "CREATE USER a IDENTIFIED BU §",
             "SET PASSWORD FOR a §",
             "CREATE USER a IDENTIFIED VIA ed25519 USING ed25519_password(§)",
             "SELECT ED25519_PASSWORD(§)",
             "START SLAVE USER='u' PASSWORD=§",
             "START REPLICA 'conn' USER = 'u' PASSWORD = § SQL_THREAD",
             "START GROUP_REPLICATION USER='u', PASSWORD=§, DEFAULT_AUTH='caching_sha2_password'",
             "SELECT PASSWORD(_latin1 §), OLD_PASSWORD(N§), PASSWORD(X§)",
             "SET PASSWORD FOR a = _utf8mb4/* c */§",
             "CREATE USER a IDENTIFIED VIA ed25519 USING ed25519_password(_latin1 -- c\n §)",
             "CHANGE MASTER TO MASTER_PASSWORD = _latin1§",
             "CREATE TABLE t (a INT) ENGINE=CONNECT TABLE_TYPE=MYSQL USER='u' PASSWORD=§",
             "ALTER TABLE t PASSWORD /* new */ = _binary §, COMMENT 'x'",
             "SET PASSWORD = _binary X§",
             "CREATE OR REPLACE TABLE t (a INT) ENGINE=FEDERATED CONNECTION=§",
             "ALTER TABLE t CONNECTION §",
         }) {
        for (const char *secret : {"'hunter2'", "\"hunter2\"", R"('a''b\'c\\')"})
            EXPECT_EQ(SQL::redactingSecrets(QString(form).replace("§", secret)),
                      QString(form).replace("§", "'••••••'"));
    }
    for (const auto &[sql, masked] : {std::pair{"SELECT PASSWORD(0x68756e74657232)", "SELECT PASSWORD('••••••')"},
                                      {"SET PASSWORD = _binary 0b0110", "SET PASSWORD = _binary '••••••'"}})
        EXPECT_EQ(SQL::redactingSecrets(sql), masked);
    for (const char *sql :
         {"CREATE USER a IDENTIFIED BY 'hunter2", "CREATE USER a IDENTIFIED BY hunter2",
          "CREATE USER a IDENTIFIED BY 'it's-hunter2'", "CREATE USER a IDENTIFIED WITH p AS 0x41hunter2",
          "EXECUTE IMMEDIATE 'CREATE USER a IDENTIFIED BY ''hunter2'''"})
        EXPECT_THAT(SQL::redactingSecrets(sql), testing::Not(test::Has("hunter2")));
}

TEST(Redaction, MaskingAgainChangesNothing)
{
    for (const char *sql : {"\"PASSWORD'\"'", "'PASSWORD \"x\"'", "CREATE USER a IDENTIFIED BY 'it\\'s'",
                            "SELECT 'IDENTIFIED BY \"x\" ', \"SET PASSWORD = 'y'\"", "/* PASSWORD('a') */ SELECT 1",
                            "PASSWORD'\\'", "SET PASSWORD = PASSWORD('a'"}) {
        const QString masked = SQL::redactingSecrets(sql);
        EXPECT_EQ(SQL::redactingSecrets(masked), masked) << sql;
    }
}

TEST(Redaction, LeavesOtherStatementsAlone)
{
    for (const char *sql : {"SELECT a AS 'b' FROM t ORDER BY 'c'", "SELECT REPLACE('a', 'b', 'c'), password FROM t",
                            "ALTER USER a IDENTIFIED BY RANDOM PASSWORD PASSWORD EXPIRE",
                            "SELECT N'x', _latin1 'y', X'00', password FROM t", "KILL CONNECTION 5",
                            "SELECT * FROM t WHERE connection = 'x'"})
        EXPECT_EQ(SQL::redactingSecrets(sql), sql);
}

TEST(Redaction, MasksWhatAnErrorQuotesBack)
{
    const QString sql = "CREATE USER a WITH IDENTIFIED BY 'correct horse' PASSWORD EXPIRE";
    const std::pair<QString, QString> cases[] = {
        {"Error near 'IDENTIFIED BY 'correct horse' PASSWORD EXPIRE' at line 1",
         "Error near 'IDENTIFIED BY '••••••' PASSWORD EXPIRE' at line 1"},
        {"Error near 'IDENTIFIED BY 'correct ho...' at line 1", "Error near 'IDENTIFIED BY '••••••'...' at line 1"},
        {"Error near 'BY 'c?rrect horse'' at line 1", "Error near '••••••' at line 1"},
        {"Bad hash: correct horse", "Bad hash: ••••••"},
    };
    for (const auto &[error, masked] : cases)
        EXPECT_EQ(SQL::redactingSecretsInError(error, sql), masked);
    EXPECT_EQ(SQL::redactingSecretsInError("Error near 'x' at line 1", "SELECT"), "Error near 'x' at line 1");
}
