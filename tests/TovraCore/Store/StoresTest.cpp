#include "TovraCore/Store/Stores.h"

#include "tests/support/Test.h"

#include <sys/wait.h>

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
