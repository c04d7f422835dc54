#include "Tovra/Model/JobEditorState.h"

#include "Tovra/Model/AppModel.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"
#include "tests/support/TestBucket.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using namespace tovra::test;
using SchemaState = JobEditorState::SchemaList::State;
using TestState = JobEditorState::CloudTest::State;

namespace {

class JobEditing : public testing::Test
{
protected:
    JobEditing() { model.save(database.profile(), sandboxVariable("TOVRA_TEST_PASSWORD")); }

    BackupJob job(BackupScope scope = {BackupScope::Instance{}})
    {
        BackupJob job = JobEditorState::newJob(model, database.profile());
        job.scope = std::move(scope);
        return job;
    }
    static bool loaded(JobEditorState &state)
    {
        return eventually([&] { return state.schemas().state != SchemaState::loading; });
    }

    TestDatabase database;
    TestDatabase other;
    AppModel model;
};

} // namespace

TEST_F(JobEditing, ListsTheServersDatabasesAsSpelledAndTicksThoseItLacksAsMissing)
{
    database.run("CREATE DATABASE IF NOT EXISTS `Mixed_Case`");
    JobEditorState state(model, job({BackupScope::Schemas{{other.name(), "gone_long_ago"}}}));
    ASSERT_TRUE(loaded(state));
    ASSERT_EQ(state.schemas().state, SchemaState::loaded) << state.schemas().error;
    EXPECT_THAT(state.schemas().names, testing::IsSupersetOf({database.name(), other.name(), QString("Mixed_Case")}));
    for (const char *system : {"information_schema", "mysql", "performance_schema", "sys"})
        EXPECT_FALSE(state.schemas().names.contains(system)) << system;
    EXPECT_EQ(state.missingSchemas(), QStringList{"gone_long_ago"});
    EXPECT_EQ(state.job().scope, (BackupScope{BackupScope::Schemas{{"gone_long_ago", other.name()}}}));
    database.run("DROP DATABASE `Mixed_Case`");

    // Another server's databases are not this one's.
    ConnectionProfile elsewhere = database.profile();
    elsewhere.id = QUuid::createUuid();
    elsewhere.port = 1;
    model.save(elsewhere);
    state.setConnection(elsewhere.id, false);
    EXPECT_TRUE(state.ticked().isEmpty());
    EXPECT_FALSE(state.canSave());
    ASSERT_TRUE(loaded(state));
    EXPECT_EQ(state.schemas().state, SchemaState::failed);
    EXPECT_FALSE(state.schemas().error.isEmpty());
}

TEST_F(JobEditing, KeepsATablesScopeAndTheLevelWithinTheCompressionsRange)
{
    const BackupScope tables{BackupScope::Tables{database.name(), {"a", "b"}}};
    JobEditorState state(model, job(tables));
    EXPECT_EQ(state.scopeKind(), JobEditorState::ScopeKind::tables);
    state.edit([](BackupJob &job) { job.options.compressionLevel = 19; });
    EXPECT_EQ(state.job().options.compressionLevel, 19);
    state.edit([](BackupJob &job) { job.options.compression = Compression::gzip; });
    EXPECT_EQ(state.job().options.compressionLevel, 9);
    state.edit([](BackupJob &job) { job.options.compressionLevel = 0; });
    EXPECT_EQ(state.job().options.compressionLevel, 1);

    state.save();
    ASSERT_EQ(model.jobs().size(), 1u);
    EXPECT_EQ(model.jobs().front().scope, tables);
    EXPECT_EQ(model.jobs().front().options.compression, Compression::gzip);
}

TEST_F(JobEditing, SummarisesTheDumpOptions)
{
    JobEditorState state(model, job());
    state.edit(
        [](BackupJob &job) { job.options = {.threads = 3, .compression = Compression::none, .bytesPerChunk = ""}; });
    EXPECT_EQ(state.summary(), "3 threads · uncompressed · unchunked");
    state.edit([](BackupJob &job) { job.options = {.threads = 5, .compression = Compression::zstd}; });
    EXPECT_EQ(state.summary(), "5 threads · zstd · 64M chunks");
    state.edit([](BackupJob &job) { job.options = {.threads = 1, .compression = Compression::gzip}; });
    EXPECT_EQ(state.summary(), "1 thread · gzip · 64M chunks");
    EXPECT_THAT(state.autoThreadsText().toStdString(), testing::MatchesRegex("[0-9]+"));
    EXPECT_THAT(state.scheduleCaption(), Has("catches up"));
    state.setScheduleKind(JobEditorState::ScheduleKind::everyHours);
    EXPECT_THAT(state.scheduleCaption(), Has("skipped"));
}

TEST_F(JobEditing, TestsTheBucketAsTypedAndForgetsTheResultOnAnyEdit)
{
    TestBucket bucket;
    JobEditorState state(model, job());
    state.setToCloud(true);
    state.editCloud([&](CloudTarget &cloud) {
        cloud = bucket.target();
        cloud.id = QUuid::createUuid();
    });
    EXPECT_FALSE(state.cloudReady());
    EXPECT_FALSE(state.canSave());
    state.setSecret(bucket.secret());
    ASSERT_TRUE(state.cloudReady());
    state.testCloud();
    ASSERT_TRUE(eventually([&] { return state.cloudTest().state != TestState::testing; }));
    EXPECT_EQ(state.cloudTest().state, TestState::ok) << state.cloudTest().message;

    state.editCloud([](CloudTarget &cloud) { cloud.bucket += "x"; });
    EXPECT_EQ(state.cloudTest().state, TestState::idle);
    state.testCloud();
    ASSERT_TRUE(eventually([&] { return state.cloudTest().state != TestState::testing; }));
    EXPECT_EQ(state.cloudTest().state, TestState::failed);
    state.setSecret("other");
    EXPECT_EQ(state.cloudTest().state, TestState::idle);

    // Amazon's own service takes no endpoint, so none is kept hidden.
    state.editCloud([](CloudTarget &cloud) { cloud.provider = CloudTarget::Provider::s3; });
    EXPECT_EQ(state.job().cloud->endpoint, "");
}

TEST_F(JobEditing, AJobSavedWithASecretRightBeforeAQuitKeepsBoth)
{
    JobEditorState state(model, job());
    state.setToCloud(true);
    state.editCloud([](CloudTarget &cloud) {
        cloud = {.provider = CloudTarget::Provider::custom,
                 .bucket = "b",
                 .endpoint = "http://127.0.0.1:1",
                 .accessKeyID = "k"};
    });
    state.setSecret("s3cret");
    state.save();
    EXPECT_TRUE(model.shutDown());
    const std::vector<BackupJob> jobs = Stores::jobs().load();
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(jobs.front().cloud);
    const QStringList lookup{"lookup", "service", CloudTarget::keychainService, "account",
                             uuidText(jobs.front().cloud->id)};
    EXPECT_EQ(runProcess({"secret-tool", lookup}).output, "s3cret");
    Keychain::remove(CloudTarget::keychainService, uuidText(jobs.front().cloud->id));
}

TEST_F(JobEditing, DropsTheSecretOfABucketThatNoJobUsesAnyMore)
{
    const CloudTarget shared{
        .provider = CloudTarget::Provider::custom, .bucket = "b", .endpoint = "http://127.0.0.1:1", .accessKeyID = "k"};
    shared.setSecret("s3cret");
    BackupJob first = job();
    first.cloud = shared;
    BackupJob second = job();
    second.id = QUuid::createUuid();
    second.name = "Second";
    second.cloud = shared;
    model.save(first);
    model.save(second);

    model.remove(first);
    EXPECT_FALSE(eventually([&] { return !shared.secret(); }, std::chrono::seconds(1)));

    JobEditorState state(model, second);
    state.setToCloud(false);
    state.save();
    EXPECT_TRUE(eventually([&] { return !shared.secret(); }));
}

TEST_F(JobEditing, MovingAJobWithDumpsToAnotherConnectionStartsANewFolder)
{
    QTemporaryDir folder;
    BackupJob saved = job({BackupScope::Schemas{{database.name()}}});
    saved.destination = folder.path();
    saved = model.save(saved);
    QDir().mkpath(saved.jobFolder() + "/2024-01-01T02-00-00");
    Files::writeAtomically(saved.jobFolder() + "/2024-01-01T02-00-00/@.json", "{}");

    ConnectionProfile elsewhere = other.profile();
    elsewhere.id = QUuid::createUuid();
    elsewhere.name = "Replica";
    model.save(elsewhere, sandboxVariable("TOVRA_TEST_PASSWORD"));
    JobEditorState state(model, saved);
    ASSERT_TRUE(eventually([&] { return state.hasDumps(); }));
    state.setConnection(elsewhere.id, true);
    EXPECT_EQ(state.job().name, saved.name + " (Replica)");
    EXPECT_NE(state.job().jobFolder(), saved.jobFolder());
    EXPECT_FALSE(state.hasDumps());
    EXPECT_TRUE(state.ticked().isEmpty());
}
