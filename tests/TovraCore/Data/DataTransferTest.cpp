#include "TovraCore/Data/DataTransfer.h"

#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/SQL/Quoting.h"
#include "tests/support/HostileTable.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

using enum TransferPlan::Existing;
using Tables = std::vector<TransferResult::Table>;

TransferPlan plan(TestDatabase &source, TestDatabase &target, const QStringList &tables,
                  TransferPlan::Existing existing = replace)
{
    return {source.profile(), source.name(), target.profile(), target.name(), tables, existing};
}

TEST(DataTransfer, CarriesAHostileTableThroughAServerWithOtherHabits)
{
    const PrivateServer other({"--default-time-zone=+09:30", "--sql-mode=ANSI,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES"});
    TestDatabase source, target;
    HostileTable::create(source);
    HostileTable::fill(source);

    // An equal name on another server is another database.
    ConnectionProfile readOnly = source.profile();
    readOnly.readOnly = true;
    DataTransfer::run({readOnly, source.name(), other.profile(), source.name(), {"hostile"}});
    const TransferResult result =
        DataTransfer::run({other.profile(), source.name(), target.profile(), target.name(), {"hostile"}});
    EXPECT_EQ(result.tables, (Tables{{"hostile", 3}}));
    EXPECT_EQ(HostileTable::values(target), HostileTable::values(source));
    EXPECT_EQ(HostileTable::checksum(target), HostileTable::checksum(source));
    EXPECT_EQ(target.rows("SHOW CREATE TABLE hostile"), source.rows("SHOW CREATE TABLE hostile"));
    const QString defaults = "SELECT DEFAULT(note), HEX(DEFAULT(mask)), DEFAULT(ratio) + 0e0 FROM hostile";
    EXPECT_EQ(target.rows(defaults), source.rows(defaults));
}

TEST(DataTransfer, CopiesEveryRowWhateverTheKey)
{
    const std::pair<QString, QString> cases[] = {
        {"k INT, n INT, PRIMARY KEY (k, n)", "seq % 3"},
        {"k BIGINT UNSIGNED PRIMARY KEY, n INT", "18446744073709551600 + seq"},
        {"k VARCHAR(9), n INT, PRIMARY KEY (k, n)", "ELT(seq % 4 + 1, 'a', 'A', 'é', '10')"},
        {"k BINARY(2) PRIMARY KEY, n INT", "CHAR(seq * 30)"},
        {"k ENUM('z', 'm', 'a'), n INT, PRIMARY KEY (k, n)", "seq % 3 + 1"},
        {"k SET('z', 'm', 'a') PRIMARY KEY, n INT", "seq"},
        {"k FLOAT PRIMARY KEY, n INT", "seq / 10"},
        {"k BIT(8) PRIMARY KEY, n INT", "seq"},
        {"k TEXT, n INT, PRIMARY KEY (k(3))", "seq"},
        {"k INT, n INT", "1"},
    };
    for (const auto &[columns, key] : cases) {
        TestDatabase source("CREATE TABLE t (" + columns + "); INSERT INTO t SELECT " + key + ", seq FROM seq_1_to_7");
        TestDatabase target;
        TransferPlan small = plan(source, target, {"t"});
        small.batchRows = 2;
        EXPECT_EQ(DataTransfer::run(small).totalRows(), 7) << columns;
        EXPECT_EQ(target.rows("SELECT * FROM t ORDER BY n"), source.rows("SELECT * FROM t ORDER BY n")) << columns;
    }
}

TEST(DataTransfer, RefusesOneDatabaseUnderTwoAddresses)
{
    TestDatabase db("CREATE TABLE t (id INT); INSERT INTO t VALUES (1)");
    TransferPlan same = plan(db, db, {"t"});
    EXPECT_TRUE(same.isSameTarget());
    same.source.host = "localhost";
    EXPECT_EQ(errorOf([&] { DataTransfer::run(same); }), "Source and target are the same database.");
    EXPECT_EQ(db.value("SELECT id FROM t"), "1");
}

TEST(DataTransfer, SkipsReplacesOrAppends)
{
    TestDatabase source("CREATE TABLE t (id INT); INSERT INTO t VALUES (1); CREATE VIEW v AS SELECT * FROM t");
    TestDatabase target(
        "CREATE TABLE t (id INT); INSERT INTO t VALUES (2); CREATE TABLE v LIKE t; CREATE TABLE mine LIKE t");
    EXPECT_EQ(DataTransfer::run(plan(source, target, {"t"}, skip)).tables,
              (Tables{{"t", 0, "Skipped — already exists"}}));
    DataTransfer::run(plan(source, target, {"t"}, append));
    EXPECT_EQ(target.rows("SELECT id FROM t"), QStringList({"2", "1"}));

    TransferPlan structure = plan(source, target, {"t"});
    structure.copyData = false;
    EXPECT_EQ(DataTransfer::run(structure).tables, (Tables{{"t", 0, "Structure only"}}));
    EXPECT_EQ(target.rows("SELECT id FROM t"), QStringList());

    // Nothing is dropped for a table that the source can't supply.
    for (const QString table : {"mine", "v"})
        EXPECT_NE(errorOf([&] { DataTransfer::run(plan(source, target, {table})); }), "");
    EXPECT_EQ(target.rows("SHOW FULL TABLES"), QStringList({"mine|BASE TABLE", "t|BASE TABLE", "v|BASE TABLE"}));
}

TEST(DataTransfer, FailsRatherThanChangeAValue)
{
    const std::array<QString, 3> cases[] = {
        {"VARCHAR(9)", "VARCHAR(2)", "('ok'), ('too long')"},
        {"DECIMAL(5,3)", "DECIMAL(5,1)", "(1.5), (1.234)"},
        {"DATETIME", "DATE", "('2024-05-01 10:20:30')"},
        {"INT", "INT UNIQUE", "(1), (1)"},
    };
    for (const auto &[ours, theirs, rows] : cases) {
        TestDatabase source("CREATE TABLE t (v " + ours + "); INSERT INTO t VALUES " + rows);
        TestDatabase target("CREATE TABLE t (v " + theirs + ')');
        EXPECT_THAT(errorOf([&] { DataTransfer::run(plan(source, target, {"t"}, append)); }), Has("'v'")) << theirs;
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM t"), "0") << theirs;
    }

    TestDatabase source("CREATE TABLE t (v ENUM('a', '😀')); INSERT INTO t VALUES ('😀')"), target;
    EXPECT_THAT(errorOf([&] { DataTransfer::run(plan(source, target, {"t"})); }), Has("'v'"));
}

TEST(DataTransfer, AStopEndsAfterThePageUnderWay)
{
    for (const QString key : {"PRIMARY KEY", ""}) {
        TestDatabase source(
            "CREATE TABLE a (id INT " + key + ") SELECT seq AS id FROM seq_1_to_1500;"
            + "CREATE TABLE b LIKE a; INSERT INTO b SELECT seq FROM seq_1_to_5000; CREATE TABLE c LIKE a");
        TestDatabase target;
        std::stop_source stop;
        QStringList reports;
        const TransferResult result = DataTransfer::run(plan(source, target, {"a", "b", "c"}), stop.get_token(),
                                                        [&](const TransferProgress &now) {
                                                            reports << now.phase + ' ' + QString::number(now.rows);
                                                            EXPECT_GE(now.estimatedRows, now.rows);
                                                            if (now.index == 1 && now.rows == 2000)
                                                                stop.request_stop();
                                                        });
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.tables, (Tables{{"a", 1500}, {"b", 2000, "Stopped part-way"}}));
        EXPECT_EQ(reports, QStringList({"Creating a 0", "Copying a 0", "Copying a 1000", "Copying a 1500",
                                        "Creating b 0", "Copying b 0", "Copying b 1000", "Copying b 2000"}));
        EXPECT_EQ(target.value("SELECT COUNT(*) FROM b"), "2000");
    }
}

/// A stop that cuts off a page the target was still writing counts only the rows the target kept.
TEST(DataTransfer, AStoppedCopyCountsTheRowsTheTargetHolds)
{
    TestDatabase source("CREATE TABLE t (id INT PRIMARY KEY) SELECT seq AS id FROM seq_1_to_3500");
    TestDatabase target("CREATE TABLE t (id INT PRIMARY KEY)");
    // Another session holds the first row, so the first page waits until the stop cuts it off.
    const auto holder = MySQLClient::connect(target.profile());
    holder->query("START TRANSACTION");
    holder->query("INSERT INTO " + SQL::qualified(target.name(), "t") + " VALUES (1)");
    std::stop_source stop;
    const TransferResult result =
        DataTransfer::run(plan(source, target, {"t"}, append), stop.get_token(), [&](const TransferProgress &now) {
            if (now.rows >= 1000)
                stop.request_stop();
        });
    holder->query("ROLLBACK");
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(target.value("SELECT COUNT(*) FROM t"), "0");
    EXPECT_EQ(result.tables, (Tables{{"t", 0, "Stopped part-way"}}));
}

TEST(DataTransfer, AStopEndsEvenWhenTheTargetNoLongerAnswers)
{
    TestDatabase source("CREATE TABLE t (id INT PRIMARY KEY) SELECT seq AS id FROM seq_1_to_20000");
    PrivateServer server;
    server.connect()->query("CREATE DATABASE d");
    std::stop_source stop;
    const TransferResult result = DataTransfer::run({source.profile(), source.name(), server.profile(), "d", {"t"}},
                                                    stop.get_token(), [&](const TransferProgress &now) {
                                                        if (now.rows >= 1000 && !stop.stop_requested()) {
                                                            server.freeze();
                                                            stop.request_stop();
                                                        }
                                                    });
    server.thaw();
    EXPECT_TRUE(result.cancelled);
    ASSERT_EQ(result.tables.size(), 1);
    EXPECT_EQ(result.tables[0].note, "Stopped part-way");
}

TEST(DataTransfer, AReplaceThatTheTargetCannotCreateLeavesTheOldTable)
{
    TestDatabase source(
        "CREATE TABLE t (id INT PRIMARY KEY, v TEXT); INSERT INTO t VALUES (1, 'new');"
        "CREATE TABLE p (id INT PRIMARY KEY);"
        "CREATE TABLE c (id INT PRIMARY KEY, p INT, CONSTRAINT fk_c FOREIGN KEY (p) REFERENCES p (id))");
    TestDatabase target(
        "CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (7);"
        "CREATE TABLE p (id INT PRIMARY KEY);"
        "CREATE TABLE c (id INT PRIMARY KEY, p INT, CONSTRAINT fk_c FOREIGN KEY (p) REFERENCES p (id))");
    // A replace whose proof passes keeps the foreign key, whose name the proof may not take.
    EXPECT_EQ(DataTransfer::run(plan(source, target, {"p", "c"})).tables, (Tables{{"p", 0}, {"c", 0}}));
    EXPECT_EQ(target.value("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = '"
                           + target.name() + "'"),
              "1");

    ConnectionProfile dropper = target.profile();
    dropper.user = uniqueName("dropper");
    dropper.id = QUuid::createUuid();
    Keychain::setPassword("dropper-secret", dropper.id);
    target.run("CREATE USER " + dropper.user + " IDENTIFIED BY 'dropper-secret'; GRANT SELECT, INSERT, DROP ON "
               + target.name() + ".* TO " + dropper.user + "; GRANT SELECT ON " + source.name() + ".* TO "
               + dropper.user);
    const QString error = errorOf([&] {
        DataTransfer::run({source.profile(), source.name(), dropper, target.name(), {"t"}, replace, true, false});
    });
    target.run("DROP USER " + dropper.user);
    EXPECT_THAT(error.toStdString(), testing::HasSubstr("left as it is"));
    EXPECT_EQ(target.rows("SELECT * FROM t"), QStringList{"7"});
    EXPECT_EQ(target.value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + target.name()
                           + "' AND TABLE_NAME LIKE 'tovra%'"),
              "0");
}

TEST(DataTransfer, AReplaceCopiesTheRowsBeforeTheOldTableGoes)
{
    // SHOW CREATE TABLE writes the emoji among the choices as '?', so the target refuses that row.
    TestDatabase source(
        "CREATE TABLE t (v ENUM('a', '😀')); INSERT INTO t VALUES ('a'), ('😀');"
        "CREATE TABLE big (id INT PRIMARY KEY) SELECT seq AS id FROM seq_1_to_3000;"
        "CREATE TABLE p (id INT PRIMARY KEY) SELECT seq AS id FROM seq_1_to_3;"
        "CREATE TABLE c (id INT PRIMARY KEY, p INT, CONSTRAINT fk_c FOREIGN KEY (p) REFERENCES p (id))");
    TestDatabase target(
        "CREATE TABLE t (v INT); INSERT INTO t VALUES (1), (2), (3);"
        "CREATE TABLE big (id INT PRIMARY KEY); INSERT INTO big VALUES (7);"
        "CREATE TABLE p (id INT PRIMARY KEY); INSERT INTO p VALUES (9);"
        "CREATE TABLE c (id INT PRIMARY KEY, p INT, CONSTRAINT fk_c FOREIGN KEY (p) REFERENCES p (id))");
    const auto scratchTables = [&] {
        return target.value("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" + target.name()
                            + "' AND TABLE_NAME LIKE 'tovra%'");
    };
    EXPECT_THAT(errorOf([&] { DataTransfer::run(plan(source, target, {"t"})); }),
                Has("The target refused the rows of t, which was left as it is: "));
    EXPECT_EQ(target.rows("SELECT v FROM t"), QStringList({"1", "2", "3"}));

    std::stop_source stop;
    TransferPlan paged = plan(source, target, {"big"});
    paged.batchRows = 1000;
    const TransferResult stopped = DataTransfer::run(paged, stop.get_token(), [&](const TransferProgress &now) {
        if (now.rows >= 1000)
            stop.request_stop();
    });
    EXPECT_EQ(stopped.tables, (Tables{{"big", 0, "Stopped — left as it was"}}));
    EXPECT_EQ(target.rows("SELECT id FROM big"), QStringList{"7"});
    EXPECT_EQ(scratchTables(), "0");

    // A replaced parent is still the one its children refer to, and a replaced child keeps its foreign key.
    EXPECT_EQ(DataTransfer::run(plan(source, target, {"p", "c"})).tables, (Tables{{"p", 3}, {"c", 0}}));
    EXPECT_EQ(target.rows("SELECT id FROM p"), QStringList({"1", "2", "3"}));
    EXPECT_THAT(errorOf([&] { target.run("INSERT INTO c VALUES (1, 4)"); }), Has("foreign key constraint fails"));
    target.run("INSERT INTO c VALUES (1, 3)");
    EXPECT_EQ(scratchTables(), "0");
}

} // namespace
} // namespace tovra::test
