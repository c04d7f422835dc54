#include "TovraCore/Backup/BackupEngine.h"

#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/BackupStorage.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Test.h"
#include "tests/support/TestBucket.h"

using namespace tovra;
using namespace testing;
using test::Has;
using enum RunRecord::Status;

namespace {

constexpr auto realDump = R"("$TOVRA_MYSQLSH" "$@")";

class Backup : public Test
{
protected:
    RunRecord run(const RunContext &context = {}) const
    {
        return BackupEngine::run(job, database.profile(), false, context);
    }

    /// Gives the job a bucket that holds a complete dump of each of these years.
    test::TestBucket &useBucket(const QStringList &years = {})
    {
        job.cloud = m_bucket.emplace().target();
        for (const QString &year : years) {
            for (const char *file : {"/0.sql", "/1.sql", "/@.done.json", "/@.json", "/deep/er.sql"})
                m_bucket->put("tovra/nightly/" + year + "-01-01T00-00-00" + file, "{}");
        }
        return *m_bucket;
    }

    QStringList dumpNames() const
    {
        QStringList names;
        for (const DumpInfo &dump : job.cloud ? CloudCatalog::dumps(job) : BackupCatalog::dumps(job.jobFolder()))
            names << dump.location.name();
        return names;
    }

    QTemporaryDir folder;
    test::TestDatabase database{"CREATE TABLE t (n INT); INSERT INTO t VALUES (1)"};
    BackupJob job = test::backupJob(database, folder.path());

private:
    std::optional<test::TestBucket> m_bucket;
};

QString nameOf(const RunRecord &record)
{
    return DumpLocation{record.path}.name();
}

} // namespace

TEST_F(Backup, IsInTheHistoryFromItsStart)
{
    std::vector<RunRecord> atStart;
    const RunRecord record = run({.onStart = [&](const RunRecord &) { atStart = Stores::history().load(); }});
    EXPECT_THAT(atStart, ElementsAre(AllOf(Field(&RunRecord::id, record.id), Field(&RunRecord::status, running))));
    EXPECT_THAT(Stores::history().load(),
                ElementsAre(AllOf(Field(&RunRecord::status, succeeded), Field(&RunRecord::jobID, job.id),
                                  Field(&RunRecord::message, std::nullopt))));
}

TEST_F(Backup, RetriesEachKnownFailureOnceFromACleanFolder)
{
    // The failing attempts leave a whole dump behind, which the next one would refuse to overwrite.
    const test::FakeShell shell(realDump + QString(R"(
        case $call in
        1) echo "TOVRA_ERROR unable to lock tables"; exit 1 ;;
        2) echo "ERROR: MySQL Error 2013: Lost"; exit 1 ;;
        esac)"));
    const RunRecord record = run();
    ASSERT_EQ(record.status, succeeded);
    EXPECT_THAT(record.message, Optional(Has("this backup used 2")));
    EXPECT_THAT(shell.script(1), Has(R"("skipConsistencyChecks":false)"));
    EXPECT_THAT(shell.script(3), Has(R"("skipConsistencyChecks":true,"threads":2)"));
    EXPECT_THAT(test::entries(TovraPaths::logs()),
                IsSupersetOf({uuidText(record.id) + ".log", uuidText(record.id) + "-retry.log"}));
}

TEST_F(Backup, AFailureLeavesNoFolder)
{
    const struct
    {
        QString script;
        DumpOptions options;
        int attempts;
        QString message;
    } cases[] = {
        {"echo TOVRA_ERROR server has gone away", {.threads = 3}, 2, "gone away — the server or a proxy"},
        {"echo TOVRA_ERROR server has gone away", {.threads = 2}, 1, "gone away"},
        {"echo TOVRA_ERROR Consistency check has failed", {}, 2, "Consistency check has failed"},
        {"echo TOVRA_ERROR Consistency check has failed", {.consistent = false}, 1, "Consistency check has failed"},
        {"echo TOVRA_RESULT_OK", {}, 1, "Dump did not complete."},
        {realDump + ("; truncate -s 0 " + job.jobFolder() + "/*/@.done.json"), {}, 1, "Dump did not complete."},
    };
    for (const auto &[script, options, attempts, message] : cases) {
        const test::FakeShell shell(script);
        job.options = options;
        const RunRecord record = run();
        EXPECT_EQ(record.status, failed) << script;
        EXPECT_THAT(record.message, Optional(Has(message)));
        EXPECT_EQ(shell.calls().size(), attempts) << script;
        EXPECT_THAT(test::entries(job.jobFolder()), IsEmpty());
    }

    job.destination.clear();
    EXPECT_EQ(run().message, "This job has no destination folder.");
}

TEST_F(Backup, RunsOfTheSameSecondNeverShareAPlace)
{
    const QDateTime start(QDate(2020, 1, 1), QTime(0, 0));
    test::writeDumpMetadata(job.jobFolder() + "/2020-01-01T00-00-00", "");
    for (const bool inBucket : {false, true}) {
        if (inBucket)
            useBucket({"2020"});
        const auto first = BackupStorage::make(job, start, {}), second = BackupStorage::make(job, start, {});
        first->prepare();
        second->prepare();
        EXPECT_EQ(first->location().name(), "2020-01-01T00-00-00-2");
        EXPECT_EQ(second->location().name(), "2020-01-01T00-00-00-3");
        first->discard();
        EXPECT_THAT(dumpNames(), ElementsAre("2020-01-01T00-00-00"));
    }
}

TEST_F(Backup, PruningSparesTheNewDumpIncompleteOnesAndWhatLinksPointAt)
{
    const QDir dumps(job.jobFolder());
    test::writeDumpMetadata(dumps.filePath("2999-01-01T00-00-00"), "2999-01-01 00:00:00");
    test::writeDumpMetadata(dumps.filePath("2021-01-01T00-00-00"), "2021-01-01 00:00:00", false);
    test::writeDumpMetadata(dumps.filePath("2020-01-01T00-00-00"), "2020-01-01 00:00:00");
    const QString elsewhere = folder.filePath("elsewhere");
    test::writeDumpMetadata(elsewhere, "2019-01-01 00:00:00");
    QFile::link(elsewhere, dumps.filePath("2019-01-01T00-00-00"));
    QFile::link(elsewhere, dumps.filePath("2020-01-01T00-00-00/link"));

    job.retention.keepLast = 1;
    const RunRecord record = run();
    EXPECT_THAT(test::entries(dumps.path()), ElementsAre("2021-01-01T00-00-00", nameOf(record)));
    EXPECT_THAT(test::entries(elsewhere), ElementsAre("@.done.json", "@.json"));
}

TEST_F(Backup, OlderDumpsStayWhileTheNewOneDoesNotReadBack)
{
    test::writeDumpMetadata(job.jobFolder() + "/2020-01-01T00-00-00", "2020-01-01 00:00:00");
    job.retention.keepLast = 1;
    // The dump ends whole, but one of its data files is not what it recorded.
    const test::FakeShell damaging(QString(realDump) + "; status=$?; for f in " + job.jobFolder()
                                   + R"(/*/@.data@*; do printf x >> "$f"; done; exit $status)");
    const RunRecord record = run();
    EXPECT_THAT(record.message, Optional(Has("Old backups weren't pruned: the new backup doesn't read back")));
    EXPECT_EQ(dumpNames().size(), 2);
}

TEST_F(Backup, JobsThatShareAPlacePruneNothing)
{
    job.retention.keepLast = 1;
    test::writeDumpMetadata(job.jobFolder() + "/2020-01-01T00-00-00", "");
    QFile::link(folder.path(), folder.filePath("alias"));
    for (const bool inBucket : {false, true}) {
        if (inBucket)
            useBucket({"2020"});
        Stores::jobs().save({job, {.name = "nightly!", .destination = folder.filePath("alias"), .cloud = job.cloud}});
        const RunRecord record = run();
        EXPECT_EQ(record.status, succeeded);
        EXPECT_THAT(record.message, Optional(Has("Old backups weren't pruned: another job, “nightly!”")));
        EXPECT_EQ(dumpNames().size(), 2);
    }
}

TEST_F(Backup, BucketPruningDeletesTheCompletionFileFirstAndEndsAtAFailure)
{
    test::TestBucket &bucket = useBucket({"2020", "2021", "2022", "2023"});
    const QStringList strangers{"tovra/nightly-2/2019-01-01T00-00-00/@.json", "tovra/nightly/notes.txt",
                                "tovra/nightly/2022-01-01T00-00-00-2/0.sql"};
    for (const QString &key : strangers)
        bucket.put(key, "{}");
    bucket.refuse("^DELETE .*/2021.*/1.sql");
    job.retention.keepLast = 2;

    const RunRecord record = run();
    EXPECT_EQ(record.status, succeeded);
    EXPECT_EQ(record.message,
              "Old backups weren't pruned: The bucket “backups” at " + job.cloud->endpoint + " said 503: SlowDown");
    EXPECT_EQ(bucket.requests().filter("DELETE").value(0), "DELETE tovra/nightly/2022-01-01T00-00-00/@.done.json");
    EXPECT_THAT(bucket.keys().filter("/2022-01-01T00-00-00/"), IsEmpty());
    EXPECT_THAT(bucket.keys().filter("/2021-01-01T00-00-00/@.done.json"), IsEmpty());
    EXPECT_EQ(bucket.keys().filter(QRegularExpression("/202[03]-01-01T")).size(), 10);
    EXPECT_THAT(bucket.keys(), IsSupersetOf(strangers));
}

TEST_F(Backup, ABucketDumpThatCannotBeCheckedFailsButStays)
{
    useBucket().refuse("^HEAD ");
    const RunRecord record = run();
    EXPECT_EQ(record.status, failed);
    EXPECT_EQ(record.message, "The bucket “backups” at " + job.cloud->endpoint + " said 503: ");
    EXPECT_THAT(CloudCatalog::dumps(job), ElementsAre(Field(&DumpInfo::complete, true)));
}

TEST_F(Backup, ACancelledBucketDumpIsRemoved)
{
    const test::TestBucket &bucket = useBucket({"2020"});
    const QStringList before = bucket.keys();
    job.options.maxRate = "1";
    std::stop_source stop;
    const RunRecord record = run({stop.get_token(), [&](const ShellProgress &progress) {
                                      if (progress.fraction)
                                          stop.request_stop();
                                  }});
    EXPECT_EQ(record.status, cancelled);
    EXPECT_EQ(record.message, std::nullopt);
    EXPECT_THAT(bucket.requests(), Contains(Has("PUT ")));
    EXPECT_EQ(bucket.keys(), before);
}
