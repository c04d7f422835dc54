#include "TovraCore/Backup/DumpInspector.h"

#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/S3Client.h"
#include "TovraCore/Platform/Files.h"
#include "tests/support/Dumps.h"
#include "tests/support/Test.h"
#include "tests/support/TestBucket.h"

#include <QTemporaryDir>

using namespace tovra;
using namespace testing;
using test::Has;

namespace {

const QDateTime instant(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);

/// The files of a dump of one schema as MySQL Shell 8.1.1 writes them, with files of others beside them.
struct ShellDump
{
    static constexpr char meta[] = R"json({
    "dumper": "mysqlsh   Ver 8.1.1 for Linux on x86_64 - for MySQL 8.1.0 (MySQL Community Server (GPL))",
    "version": "2.0.1",
    "origin": "dumpSchemas",
    "options": {
        "compression": "zstd",
        "consistent": true,
        "threads": 4
    },
    "schemas": ["shop"],
    "basenames": {"shop": "shop"},
    "users": [],
    "defaultCharacterSet": "utf8mb4",
    "tzUtc": true,
    "bytesPerChunk": 64000000,
    "serverVersion": "8.1.0",
    "consistent": true,
    "compatibilityOptions": [],
    "begin": "2024-03-05 07:08:09"
})json";

    std::map<QString, QByteArray> own{
        {"@.json", meta},
        {"@.sql", "-- global\n"},
        {"@.post.sql", "-- done\n"},
        {"shop.json", R"({"includesDdl": true})"},
        {"shop.sql", "CREATE DATABASE shop;\n"},
        {"shop@orders.json", R"({"compression": "zstd"})"},
        {"shop@orders.sql", "CREATE TABLE orders (id INT);\n"},
        {"shop@orders@@0.tsv.zst", QByteArray(5000, 'z')},
        {"shop@orders@@0.tsv.zst.idx", QByteArray(8, 'i')},
        {"@.done.json",
         R"({"end": "2024-03-05 07:09:00", "dataBytes": 70000, "tableDataBytes": {"shop": {"orders": 70000}}})"},
    };
    std::map<QString, QByteArray> others{
        {"notes.txt", QByteArray(100'000, 'n')},
        {"load-progress.ab12.json", QByteArray(20'000, 'p')},
        {"shopping@list.tsv", QByteArray(30'000, 's')},
    };

    qint64 ownBytes() const
    {
        qint64 bytes = 0;
        for (const auto &[name, content] : own)
            bytes += content.size();
        return bytes;
    }
};

} // namespace

TEST(DumpInspector, ReadsTheMetadataAndIgnoresValuesOfOtherTypes)
{
    const DumpInfo whole = DumpInspector::parse(
        R"({"begin": "2024-03-05 07:08:09", "schemas": ["b", "a"], "serverVersion": "8.0.36", "version": "2.0.1",
            "dumper": "mysqlsh Ver 8.0.36 for Linux on x86_64", "origin": "dumpInstance", "compression": "zstd",
            "users": ["'a'@'%'"]})",
        R"({"dataBytes": 9007199254740993, "tableDataBytes": {"a": {"t": 1, "u": 2}, "b": {}}})", {"/d"});
    EXPECT_EQ(whole, (DumpInfo{{"/d"},
                               instant,
                               true,
                               {"b", "a"},
                               "8.0.36",
                               "8.0.36",
                               "dumpInstance",
                               "zstd",
                               9007199254740993,
                               0,
                               true,
                               false,
                               2,
                               {{"a", {"t", "u"}}, {"b", {}}}}));

    const DumpInfo odd = DumpInspector::parse(R"({"schemas": ["a", 1], "serverVersion": 8, "users": "all"})",
                                              R"({"dataBytes": "1", "tableDataBytes": {"a": 1}})", {"/d"}, instant);
    EXPECT_EQ(odd, (DumpInfo{{"/d"}, instant, true}));

    for (const char *done : {"", "[]", "{\"dataBytes\":"})
        EXPECT_FALSE(DumpInspector::parse("{}", done, {"/d"}).complete) << done;
    EXPECT_THAT(test::errorOf([] { DumpInspector::parse("[]", "", {"/x/d"}); }), Has("unreadable @.json in d"));
    EXPECT_THAT(test::errorOf([] { DumpInspector::inspect("/no/such/"); }), Has("no @.json metadata in such"));
}

TEST(DumpInspector, TakesTheDateFromTheMetadataThenTheNameThenTheFolder)
{
    const QString stamp = DumpName{instant.addDays(1)}.text();
    const QDateTime fallback = instant.addDays(2);
    const std::tuple<QByteArray, QString, QDateTime> cases[] = {
        {"2024-03-05 07:08:09.5", stamp, instant},
        {"2024-03-05T09:08:09.250+02:00", stamp, instant.addMSecs(250)},
        {"yesterday", stamp, instant.addDays(1)},
        {"", stamp + "-2", fallback},
    };
    for (const auto &[begin, name, date] : cases)
        EXPECT_EQ(DumpInspector::parse("{\"begin\": \"" + begin + "\"}", "", {"/d/" + name}, fallback).date, date)
            << begin.toStdString();
}

TEST(BackupCatalog, OrdersTheDumpsOfOneSecondByTheirCounter)
{
    const QTemporaryDir folder;
    for (const char *counter : {"", "-2", "-10"})
        test::writeDumpMetadata(folder.filePath("2020-01-01T00-00-00") + counter, "2020-01-01 00:00:00");
    Files::makeFolder(folder.filePath("no-dump"));

    QStringList names;
    for (const DumpInfo &dump : BackupCatalog::dumps(folder.path()))
        names << dump.location.name();
    EXPECT_THAT(names, ElementsAre("2020-01-01T00-00-00-10", "2020-01-01T00-00-00-2", "2020-01-01T00-00-00"));
}

/// Whether a job has dumps is found without reading them all, in a folder and in a bucket alike; what is no dump
/// doesn't count, and a dump cut short does.
TEST(BackupCatalog, TellsWhetherThereAreDumpsFromTheFirstOneFound)
{
    const QTemporaryDir folder;
    test::TestBucket bucket;
    const BackupJob job{.name = "Nightly", .destination = folder.path(), .cloud = bucket.target()};
    const QString prefix = job.cloud->jobPrefix(job.slug()) + '/';
    const auto has = [&] { return std::pair(BackupCatalog::hasDumps(job.jobFolder()), CloudCatalog::hasDumps(job)); };
    EXPECT_EQ(has(), std::pair(false, false)) << "no folder";

    Files::makeFolder(job.jobFolder() + "/0-no-dump");
    Files::writeAtomically(job.jobFolder() + "/0-no-dump/notes.txt", "");
    bucket.put(prefix + "0-no-dump/notes.txt", "");
    EXPECT_EQ(has(), std::pair(false, false)) << "nothing but what is no dump";

    for (int day = 1; day <= 40; ++day) {
        const QString name =
            QString("2024-01-%1T02-00-00").arg(day % 28 + 1, 2, 10, QChar('0')) + '-' + QString::number(day);
        test::writeDumpMetadata(job.jobFolder() + '/' + name, "2024-01-01 02:00:00", day != 1);
        bucket.put(prefix + name + "/@.json", R"({"begin": "2024-01-01 02:00:00"})");
    }
    const qsizetype before = bucket.requests().size();
    EXPECT_EQ(has(), std::pair(true, true));
    // The listing of the dumps, then the metadata of what is no dump and of the first dump.
    EXPECT_EQ(bucket.requests().mid(before).filter("/@.json").size(), 2)
        << bucket.requests().mid(before).join('\n').toStdString();
}

TEST(DumpInspector, ReadsADumpOfMySQLShellAndCountsOnlyItsOwnFiles)
{
    const ShellDump fixture;
    const QTemporaryDir folder;
    Files::makeFolder(folder.filePath("nested"));
    Files::writeAtomically(folder.filePath("nested/big"), QByteArray(50'000, 'x'));
    for (const auto &files : {fixture.own, fixture.others}) {
        for (const auto &[name, content] : files)
            Files::writeAtomically(folder.filePath(name), content);
    }
    const DumpInfo local = DumpInspector::inspect(folder.path());
    EXPECT_EQ(local.shellVersion, "8.1.1");
    EXPECT_EQ(local.compression, "zstd");
    EXPECT_EQ(local.serverVersion, "8.1.0");
    EXPECT_EQ(local.dumpType, "dumpSchemas");
    EXPECT_EQ(local.schemas, QStringList{"shop"});
    EXPECT_TRUE(local.complete);
    EXPECT_EQ(local.tableCount, 1);
    EXPECT_EQ(local.diskBytes, fixture.ownBytes());

    test::TestBucket bucket;
    for (const auto &files : {fixture.own, fixture.others}) {
        for (const auto &[name, content] : files)
            bucket.put("dumps/2024-03-05T07-08-09/" + name, content);
    }
    bucket.put("dumps/2024-03-05T07-08-09/nested/big", QByteArray(50'000, 'x'));
    const DumpInfo cloud = CloudCatalog::inspect(S3Client(bucket.target()), "dumps/2024-03-05T07-08-09");
    EXPECT_EQ(cloud.shellVersion, "8.1.1");
    EXPECT_EQ(cloud.compression, "zstd");
    EXPECT_EQ(cloud.diskBytes, fixture.ownBytes());
}

TEST(DumpInspector, TakesTheCompressionWithoutItsLevel)
{
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {R"({"options": {"compression": "zstd;level=5"}})", "zstd"},
        {R"({"options": {"compression": "none"}, "compression": "gzip"})", "none"},
        {R"({"compression": "gzip"})", "gzip"},
        {R"({"options": {}, "version": "2.0.1"})", std::nullopt},
    };
    for (const auto &[meta, compression] : cases)
        EXPECT_EQ(DumpInspector::parse(meta, "", {"/d"}).compression, compression) << meta.toStdString();
    EXPECT_EQ(DumpInspector::parse(R"({"version": "2.0.1"})", "", {"/d"}).shellVersion, std::nullopt);
}
