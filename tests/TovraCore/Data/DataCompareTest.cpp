#include "TovraCore/Data/DataCompare.h"

#include "TovraCore/Data/RowStatements.h"
#include "tests/support/HostileTable.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

QStringList texts(const std::vector<TableDataDiff::Key> &keys)
{
    QStringList list;
    for (const TableDataDiff::Key &key : keys)
        list << TableDataDiff::keyText(key);
    return list;
}

struct Pair
{
    explicit Pair(const QString &both = {}) : source(both), target(both) {}

    TableDataDiff diff(const QString &table = "t", qint64 rowLimit = DataCompare::maxRows)
    {
        return DataCompare::diff(table, from, to, {}, {}, rowLimit);
    }

    QStringList sync(const QString &table = "t", DataCompare::SyncOptions options = {.includeDeletes = true})
    {
        const QStringList script = DataCompare::syncScript({diff(table)}, from, to, options);
        for (const QString &statement : script)
            target.client().query(statement);
        return script;
    }

    TestDatabase source, target;
    DataCompare::Side from{source.client(), source.name()}, to{target.client(), target.name()};
};

TEST(DataCompare, SortsDifferingKeysIntoThreeLists)
{
    Pair pair("CREATE TABLE t (k VARBINARY(9), n INT, v INT, PRIMARY KEY (k, n))");
    pair.source.run(
        "ALTER TABLE t ADD mine INT DEFAULT 1, ADD g INT AS (n + 1);"
        "INSERT INTO t (k, n, v) VALUES ('same', 1, 1), ('c', 10, 1), ('c', 9, 1), ('a', 1, 1), ('B', 1, 1),"
        "('10', 1, 1), ('1a', 1, 1), ('9', 1, 1), ('1', 11, 1)");
    pair.target.run(
        "ALTER TABLE t ADD g INT; INSERT INTO t (k, n, v) VALUES ('same', 1, 1), ('c', 10, 2), ('c', 9, NULL),"
        "('11', 1, 1)");
    const TableDataDiff diff = pair.diff();
    EXPECT_EQ(texts(diff.onlyInSource), QStringList({"1,11", "9,1", "10,1", "1a,1", "B,1", "a,1"}));
    EXPECT_EQ(texts(diff.changed), QStringList({"c,9", "c,10"}));
    EXPECT_EQ(texts(diff.onlyInTarget), QStringList{"11,1"});
    EXPECT_EQ(std::pair(diff.sourceRows, diff.targetRows), std::pair(9LL, 4LL));
}

TEST(DataCompare, SeesEveryDifferenceInAValue)
{
    const std::array<QString, 3> cases[] = {
        {"a VARCHAR(9), b INT", "NULL, 1", "'\\\\N', 1"},
        {"a VARCHAR(9), b INT", "NULL, 1", "'NULL', 1"},
        {"a VARCHAR(9), b INT", "'a', 1", "'A', 1"},
        {"a VARCHAR(9), b VARCHAR(9)", "'a,', 'b'", "'a', ',b'"},
        {"a INT, b INT", "NULL, 1", "1, NULL"},
        {"a FLOAT, b INT", "16777216, 1", "16777200, 1"},
        {"a BIGINT, b DOUBLE", "9007199254740993, 1", "9007199254740992, 1"},
        {"a DATETIME(6), b DOUBLE", "NULL, 0.1e0 + 0.2e0", "NULL, 0.3"},
        {"a BLOB, b INT", "NULL, 1", "'', 1"},
        {"a LONGBLOB, b LONGTEXT", "REPEAT('a', 9e6), REPEAT('a', 9e6)", "REPEAT('b', 9e6), REPEAT('a', 9e6)"},
    };
    for (const auto &[columns, ours, theirs] : cases) {
        Pair pair("CREATE TABLE t (id INT PRIMARY KEY, " + columns + "); INSERT INTO t VALUES (1, " + ours + ')');
        pair.source.run("INSERT INTO t VALUES (2, " + ours + ')');
        pair.target.run("INSERT INTO t VALUES (2, " + theirs + ')');
        EXPECT_EQ(texts(pair.diff().changed), QStringList{"2"}) << columns << theirs;
    }
}

TEST(DataCompare, SaysWhyATableIsSkipped)
{
    Pair pair("CREATE TABLE loose (id INT); CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2)");
    pair.source.run("CREATE TABLE mine (id INT PRIMARY KEY); CREATE TABLE keyed (id INT PRIMARY KEY)");
    pair.target.run("CREATE TABLE keyed (id INT, n INT PRIMARY KEY)");
    EXPECT_EQ(pair.diff("mine").skipped, "Not in " + pair.target.name());
    EXPECT_EQ(pair.diff("loose").skipped, "No primary key, so rows can't be matched");
    EXPECT_EQ(pair.diff("keyed").skipped, "Primary key columns differ in " + pair.target.name());
    EXPECT_TRUE(pair.diff("t", 2).isIdentical());
    ConnectionProfile readOnly = pair.source.profile();
    readOnly.readOnly = true;
    EXPECT_TRUE(DataCompare::diff("t", {*MySQLClient::connect(readOnly), pair.source.name()}, pair.to).isIdentical());
    pair.target.run("INSERT INTO t VALUES (3)");
    EXPECT_EQ(pair.diff("t", 2).skipped, "Too large to compare (more than 2 rows)");
}

TEST(DataCompare, AStopRestoresTheSessions)
{
    Pair pair("SET time_zone = '+05:00'; CREATE TABLE t (id INT PRIMARY KEY) SELECT seq AS id FROM seq_1_to_60000");
    std::stop_source stop;
    EXPECT_EQ(errorOf([&] {
                  DataCompare::diff("t", pair.from, pair.to, stop.get_token(), [&](qint64) { stop.request_stop(); });
              }),
              TovraError::interrupted().message());
    EXPECT_EQ(pair.source.value("SELECT @@time_zone"), "+05:00");
    EXPECT_EQ(pair.target.value("SELECT @@time_zone"), "+05:00");
}

TEST(DataSync, CarriesAHostileTableBetweenTimeZones)
{
    Pair pair;
    pair.source.run("SET time_zone = '+05:30'");
    pair.target.run("SET time_zone = '-08:00'");
    HostileTable::create(pair.source);
    HostileTable::create(pair.target);
    HostileTable::fill(pair.source);
    const QString session = "SELECT @@time_zone, @@sql_mode, @@foreign_key_checks";
    const QStringList settings = pair.target.rows(session);

    for (const char *disturbance :
         {"INSERT INTO hostile (id, serial) VALUES ('stray', 1)",
          "UPDATE hostile SET large = 'x', ratio = 3, secret = 9, note = 'n', place = NULL"}) {
        pair.target.run(disturbance);
        for (const QString &statement : pair.sync("hostile"))
            EXPECT_LE(statement.toUtf8().size(), RowStatements::byteBudget);
        EXPECT_TRUE(pair.diff("hostile").isIdentical());
        EXPECT_EQ(HostileTable::values(pair.target), HostileTable::values(pair.source));
        EXPECT_EQ(HostileTable::checksum(pair.target), HostileTable::checksum(pair.source));
    }
    EXPECT_EQ(pair.target.rows(session), settings);
}

TEST(DataSync, AUniqueValueCanMoveToAnotherRow)
{
    Pair pair("CREATE TABLE t (id INT PRIMARY KEY, email VARCHAR(9) UNIQUE)");
    pair.source.run("INSERT INTO t VALUES (1, 'a@x'), (2, 'new'), (3, 'b@x')");
    pair.target.run("INSERT INTO t VALUES (7, 'a@x'), (2, 'b@x')");
    pair.sync();
    EXPECT_EQ(pair.target.rows("SELECT * FROM t ORDER BY id"), QStringList({"1|a@x", "2|new", "3|b@x"}));
}

TEST(DataSync, FindsRowsByAnyKindOfKey)
{
    const std::array<QString, 5> cases[] = {
        {"BIGINT", "9007199254740992", "9007199254740993", "9007199254740994", "9007199254740995"},
        {"FLOAT", "0.1", "16777216", "16777200", "0.3"},
        {"BIT(9)", "0", "49", "257", "1"},
        {"ENUM('4', '3', '2', '1')", "'1'", "'2'", "'3'", "'4'"},
        {"VARCHAR(9) CHARACTER SET latin1", "'é'", "'a\\0'", "'a''b'", "'\\\\'"},
        {"UUID", "UUID()", "UUID()", "UUID()", "UUID()"},
    };
    for (const QString key : {"k", "k, n"}) {
        for (const auto &[type, a, b, c, d] : cases) {
            Pair pair("CREATE TABLE t (k " + type + ", n INT DEFAULT 1, v INT, PRIMARY KEY (" + key + "))");
            pair.source.run(QString("INSERT INTO t (k, v) VALUES (%1, 1), (%2, 2), (%3, 3), (%4, 4)").arg(a, b, c, d));
            pair.sync();
            pair.source.run("DELETE FROM t WHERE v IN (1, 2); UPDATE t SET v = v * 10");
            pair.sync();
            EXPECT_EQ(pair.target.rows("SELECT v FROM t ORDER BY v"), QStringList({"30", "40"})) << type << key;
        }
    }
}

TEST(DataSync, BatchesKeysAndDeletesOnlyOnRequest)
{
    Pair pair("CREATE TABLE t (id INT PRIMARY KEY) WITH SYSTEM VERSIONING");
    pair.source.run("INSERT INTO t SELECT seq FROM seq_1_to_5");
    pair.target.run("INSERT INTO t VALUES (9)");
    EXPECT_EQ(pair.sync("t", {.batch = 2}).size(), 3 + DataCompare::framingStatements);
    EXPECT_EQ(pair.target.value("SELECT GROUP_CONCAT(id) FROM t"), "1,2,3,4,5,9");
}

} // namespace
} // namespace tovra::test
