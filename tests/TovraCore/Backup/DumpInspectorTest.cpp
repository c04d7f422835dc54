#include "TovraCore/Backup/DumpInspector.h"

#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Platform/Files.h"
#include "tests/support/Dumps.h"
#include "tests/support/Test.h"

#include <QTemporaryDir>

using namespace tovra;
using namespace testing;
using test::Has;

namespace {

const QDateTime instant(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC);

} // namespace

TEST(DumpInspector, ReadsTheMetadataAndIgnoresValuesOfOtherTypes)
{
    const DumpInfo whole = DumpInspector::parse(
        R"({"begin": "2024-03-05 07:08:09", "schemas": ["b", "a"], "serverVersion": "8.0.36", "version": "2.0.1",
            "origin": "dumpInstance", "compression": "zstd", "users": ["'a'@'%'"]})",
        R"({"dataBytes": 9007199254740993, "tableDataBytes": {"a": {"t": 1, "u": 2}, "b": {}}})", {"/d"});
    EXPECT_EQ(whole, (DumpInfo{{"/d"},
                               instant,
                               true,
                               {"b", "a"},
                               "8.0.36",
                               "2.0.1",
                               "dumpInstance",
                               "zstd",
                               9007199254740993,
                               0,
                               true,
                               false,
                               2}));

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
