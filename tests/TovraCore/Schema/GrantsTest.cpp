#include "TovraCore/Schema/Grants.h"

#include "TovraCore/SQL/Quoting.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

namespace tovra::test {
namespace {

TEST(Grants, ARenamedTableKeepsWhatOthersMayDoWithItAndItsColumns)
{
    TestDatabase db("CREATE TABLE t (a INT, `ü x` INT)");
    const QString reader = uniqueName("reader"), editor = uniqueName("editor");
    db.run("CREATE USER " + SQL::literal(reader) + "@'%'; GRANT SELECT, UPDATE (`ü x`) ON "
           + SQL::qualified(db.name(), "t") + " TO " + SQL::literal(reader) + "@'%' WITH GRANT OPTION");
    // The editor may rename tables and read who else may use them, but not give that to anyone.
    db.run("CREATE USER " + SQL::literal(editor) + "@'%' IDENTIFIED BY 'pw-3'; GRANT ALTER, CREATE, DROP, INSERT ON "
           + SQL::ident(db.name()) + ".* TO " + SQL::literal(editor) + "@'%'; GRANT SELECT ON mysql.tables_priv TO "
           + SQL::literal(editor) + "@'%'; GRANT SELECT ON mysql.columns_priv TO " + SQL::literal(editor) + "@'%'");
    const QStringList before = db.grantsOn("t");
    ASSERT_EQ(before.size(), 2);

    EXPECT_EQ(Grants::renameTable(db.client(), db.name(), "t", "u"), QStringList());
    EXPECT_EQ(db.grantsOn("u"), before);

    ConnectionProfile profile = db.profile();
    profile.id = QUuid::createUuid();
    profile.user = editor;
    const auto client = MySQLClient::connect(profile, "pw-3");
    const QStringList refused = Grants::renameTable(*client, db.name(), "u", "v");
    ASSERT_EQ(refused.size(), 1);
    EXPECT_THAT(refused.front(), Has("Couldn't give back a grant"));
    EXPECT_EQ(db.rows("SHOW TABLES"), QStringList{"v"});
    for (const QString &user : {reader, editor})
        db.run("DROP USER " + SQL::literal(user) + "@'%'");
}

} // namespace
} // namespace tovra::test
