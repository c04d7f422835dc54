#include "TovraCore/Store/Stores.h"

#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Store/QueryHistory.h"
#include "TovraCore/Store/Snippet.h"
#include "tests/support/Test.h"

#include <csignal>
#include <sys/wait.h>
#include <thread>

using namespace tovra;

namespace {

RunRecord runAt(qint64 second)
{
    return {.startedAt = QDateTime::fromSecsSinceEpoch(second)};
}

} // namespace

TEST(JSONFile, ADamagedFilesBytesSurviveTheNextSave)
{
    TovraPaths::ensure();
    const ConnectionProfile profile;
    for (const char *damaged : {R"([{"name": "one"},, {"name": "two"}])", R"({"an": "object"})", R"([{"id": 7}])"}) {
        Files::writeAtomically(TovraPaths::connections(), damaged);
        EXPECT_TRUE(Stores::connections().load().empty());

        Stores::connections().save({profile});
        Stores::connections().save({profile});
        EXPECT_EQ(Stores::connections().load(), std::vector{profile});
        EXPECT_EQ(test::filesContaining(TovraPaths::root(), damaged).size(), 1) << damaged;
    }
    EXPECT_EQ(QDir(TovraPaths::root()).entryList({"connections.json*"}).size(), 4) << "a sound file is not set aside";

    // A save trusts a file that it wrote itself only while nothing else has touched it, even in place.
    QFile written(TovraPaths::connections());
    ASSERT_TRUE(written.open(QIODevice::ReadWrite));
    ASSERT_TRUE(written.seek(written.size() - 1) && written.write("x") == 1);
    written.close();
    Stores::connections().save({profile});
    EXPECT_EQ(QDir(TovraPaths::root()).entryList({"connections.json*"}).size(), 5);
}

TEST(JSONFile, ASaveFailsWhenTheDamagedFileCannotBeSetAside)
{
    TovraPaths::ensure();
    const JSONFile<ConnectionProfile> file(TovraPaths::child(QString(240, 'n')));
    Files::writeAtomically(file.path(), "damaged");

    EXPECT_THAT(test::errorOf([&] { file.save({}); }), test::Has("Couldn't set the damaged file"));
    EXPECT_EQ(Files::read(file.path()), "damaged");
}

/// A file is written a piece at a time, laid out as a whole document would be, and read back as it was: a long text
/// escaped across many pieces, with a character of two halves where one piece ends, and records of every kind.
TEST(JSONFile, WritesInPiecesWhatAWholeDocumentWouldHold)
{
    TovraPaths::ensure();
    const auto expectWritten = [](const auto &records, bool isLaidOutAsAWhole) {
        using Record = std::decay_t<decltype(records[0])>;
        const JSONFile<Record> file(TovraPaths::child("pieces.json"));
        file.save(records);
        const QByteArray written = Files::read(file.path());
        EXPECT_EQ(JSON::parse(written), JSON::encode(records));
        if (isLaidOutAsAWhole) {
            EXPECT_EQ(written, JSON::pretty(JSON::encode(records)));
        }
        EXPECT_EQ(file.loadExisting(), records);
    };
    QString text = QString("SELECT 'é ☃' FROM t;\n").repeated(20'000);
    text.insert(64 * 1024 - 1, QString::fromUtf8("😀"));
    Snippet longOne{.name = "long", .sql = text}, marked{.name = "a \"b\" \\ c", .sql = "", .folder = "f/g"};
    marked.connectionID = QUuid::createUuid();
    expectWritten(std::vector{longOne, marked}, true);
    expectWritten(std::vector<Snippet>(), true);
    expectWritten(std::vector{QueryHistoryEntry{.sql = "SELECT 1", .rows = 4}, QueryHistoryEntry{.error = "gone"}},
                  true);
    expectWritten(std::vector<QString>{"one", "two"}, true);
    expectWritten(std::vector<ConnectionProfile>(2), true);
    // Control characters are escaped, if not in the very form a whole document uses.
    expectWritten(std::vector{Snippet{.name = "x", .sql = QString("a\x01b\tc\u001f").repeated(30'000)}}, false);
}

TEST(History, ReplacesByIdAndKeepsTheNewest)
{
    std::vector<RunRecord> records;
    for (qint64 second = 1500; second > 1000; --second)
        records.push_back(runAt(second));
    Stores::history().save(records);

    RunRecord run = runAt(1499);
    Stores::upsertHistory(run);
    run.status = RunRecord::Status::succeeded;
    Stores::upsertHistory(run);

    records.insert(records.begin() + 1, run);
    records.pop_back();
    EXPECT_TRUE(Stores::history().load() == records);
}

TEST(History, LosesNothingWhenSeveralProcessesWriteAtOnce)
{
    constexpr int processes = 6, recordsEach = 20;
    std::vector<pid_t> writers;
    for (int process = 0; process < processes; ++process) {
        if (writers.emplace_back(fork()) != 0)
            continue;
        for (int i = 0; i < recordsEach; ++i)
            Stores::upsertHistory(runAt(i));
        _exit(0);
    }
    for (const pid_t writer : writers)
        waitpid(writer, nullptr, 0);
    EXPECT_EQ(Stores::history().load().size(), size_t(processes * recordsEach));
}

/// A process killed while it writes a store leaves the file as it was before that write or after it, never cut
/// short, whenever the kill comes.
TEST(Stores, AKillInTheMiddleOfAWriteLeavesTheFileWhole)
{
    TovraPaths::ensure();
    const QString settingsPath = TovraPaths::child("killed-settings.json");
    // Each store is written in turn with two large states, which a cut file matches neither of.
    const std::vector<qsizetype> sizes{10'000, 20'000};
    const struct
    {
        const char *store;
        std::function<void(qsizetype)> write;
        std::function<qsizetype()> read;
    } stores[] = {
        {"connections", [](qsizetype size) { Stores::connections().save(std::vector<ConnectionProfile>(size)); },
         [] { return qsizetype(Stores::connections().loadExisting().size()); }},
        {"settings", [&](qsizetype size) { Settings(settingsPath).setValue("long", QString(size * 100, 'x')); },
         [&] { return Settings(settingsPath).value("long").toString().size() / 100; }},
    };
    for (const auto &[store, write, read] : stores) {
        write(sizes[0]);
        for (int round = 0; round < 8; ++round) {
            const pid_t writer = fork();
            if (writer == 0) {
                for (size_t turn = 1;; ++turn)
                    write(sizes[turn % 2]);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(40 + 17 * round));
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
            EXPECT_THAT(sizes, testing::Contains(read())) << store << " after kill " << round;
        }
    }
}
