#include "TovraCore/Store/QueryLog.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/Test.h"

namespace tovra::test {

using testing::ElementsAre;
using testing::Field;

TEST(QueryLog, KeepsTheNewestAndAnnouncesABurstOnceOnTheMainThread)
{
    QueryLog log;
    std::vector<std::thread::id> announcements;
    QObject::connect(&log, &QueryLog::didChange, [&] { announcements.push_back(std::this_thread::get_id()); });
    std::jthread([&] {
        for (size_t number = 0; number <= QueryLog::capacity; ++number)
            log.record({.sql = QString::number(number)});
    }).join();

    EXPECT_EQ(log.entries().size(), QueryLog::capacity);
    EXPECT_EQ(log.entries().front().sql, "1");
    EXPECT_TRUE(eventually([&] { return !announcements.empty(); }));
    EXPECT_THAT(announcements, ElementsAre(std::this_thread::get_id()));
    log.clear();
    EXPECT_TRUE(eventually([&] { return announcements.size() == 2; }));
    EXPECT_FALSE(QFile::exists(QueryLog::writeLog()));
}

TEST(QueryLog, ShortensByWhatAReaderCountsAsCharacters)
{
    QueryLog log;
    const QString whole = QString("👍🏽").repeated(4000);
    log.record({.sql = whole});
    log.record({.sql = whole + 'x'});
    EXPECT_THAT(log.entries(), ElementsAre(Field(&QueryLogEntry::sql, whole),
                                           Field(&QueryLogEntry::sql, whole + " … [4,001 characters]")));
}

TEST(QueryLog, WritesOutliveAClearAndADamagedLine)
{
    QueryLog log;
    const OriginScope origin(QueryOrigin::grid);
    const QueryLogEntry failed{.date = QDateTime::fromSecsSinceEpoch(1'700'000'000),
                               .connectionID = QUuid::createUuid(),
                               .sql = "DELETE\nFROM t",
                               .affected = 0,
                               .error = "No.",
                               .isWrite = true};
    log.record({.sql = "older", .isWrite = true});
    log.record(failed);
    log.clear();
    Files::writeAtomically(QueryLog::writeLog(), Files::read(QueryLog::writeLog()) + "\n\n{\"cut off");
    log.record({.sql = "after a crash", .isWrite = true});

    EXPECT_EQ(failed.origin, QueryOrigin::grid);
    EXPECT_THAT(QueryLog::loadWrites(3), ElementsAre(Field(&QueryLogEntry::sql, "after a crash"), failed));
    EXPECT_EQ(QueryLog::loadWrites(100).size(), 3);
}

TEST(QueryLog, SetsAFullFileAside)
{
    TovraPaths::ensure();
    Files::writeAtomically(QueryLog::writeLog(), "");
    ASSERT_TRUE(QFile::resize(QueryLog::writeLog(), 20'000'001));
    QueryLog().record({.isWrite = true});

    EXPECT_EQ(QueryLog::loadWrites(100).size(), 1);
    EXPECT_THAT(QDir(TovraPaths::logs()).entryInfoList({"writes-*Z.jsonl"}),
                ElementsAre(testing::ResultOf([](const QFileInfo &file) { return file.size(); }, 20'000'001)));
}

TEST(QueryLog, ReadsTheNewestWritesFromTheEndOfALargeFile)
{
    TovraPaths::ensure();
    QByteArray file;
    for (int number = 0; number < 6000; ++number) {
        const QueryLogEntry entry{.sql = QString::number(number) + ' ' + QString("x").repeated(number % 900)};
        file += number == 5500 ? QByteArray("{\"broken\n") : JSON::compact(entry.toJSON()) + '\n';
    }
    Files::writeAtomically(QueryLog::writeLog(), file);

    const std::vector<QueryLogEntry> writes = QueryLog::loadWrites(5000);
    ASSERT_EQ(writes.size(), 4999);
    // Newest first, each whole, although lines straddle the blocks that are read.
    int expected = 5999;
    for (const QueryLogEntry &entry : writes) {
        if (expected == 5500)
            --expected;
        ASSERT_EQ(entry.sql.section(' ', 0, 0).toInt(), expected);
        EXPECT_EQ(entry.sql.size() - entry.sql.indexOf(' ') - 1, expected % 900);
        --expected;
    }
    EXPECT_EQ(QueryLog::loadWrites(10'000).size(), 5999);
}

TEST(QueryLog, MarksWhatItCutShort)
{
    QueryLog log;
    log.record({.sql = QString("x").repeated(QueryLog::maxSQLLength + 1)});
    log.record({.sql = "SELECT 1"}, 10);
    log.record({.sql = "SELECT 1"});
    EXPECT_THAT(log.entries(),
                ElementsAre(Field(&QueryLogEntry::isAltered, true), Field(&QueryLogEntry::isAltered, true),
                            Field(&QueryLogEntry::isAltered, false)));
    const QueryLogEntry altered{.isAltered = true};
    EXPECT_TRUE(JSON::decode<QueryLogEntry>(altered.toJSON()).isAltered);
    EXPECT_FALSE(JSON::decode<QueryLogEntry>(QueryLogEntry{}.toJSON()).isAltered);
}

} // namespace tovra::test
