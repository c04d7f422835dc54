#include "TovraCore/Backup/AlertSettings.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/RestoreEngine.h"
#include "TovraCore/MySQLShell/MySQLShell.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/LoopbackHTTPServer.h"
#include "tests/support/Paths.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/SSHServer.h"
#include "tests/support/Test.h"
#include "tests/support/TestBucket.h"

#include <csignal>

using namespace tovra;
using namespace testing;
using test::Has;

namespace {

constexpr auto awkwardContent = R"(
    CREATE TABLE things (id INT AUTO_INCREMENT PRIMARY KEY, data LONGBLOB, note TEXT, old VARCHAR(9) CHARSET latin1,
        ratio FLOAT, flags BIT(9), place POINT, seen TIMESTAMP(6) NULL, twice INT AS (id * 2));
    SET sql_mode = 'NO_AUTO_VALUE_ON_ZERO';
    INSERT INTO things (id, data, note, old, ratio, flags, place, seen) VALUES
        (0, X'00FF0A0D5C271A80', '😀 it''s\n\\N\t', 'café', 1.2345678, 257, POINT(1, 2), '2024-03-31 02:30:00.000001'),
        (1, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
        (2, '', 'NULL', '', 0, 0, NULL, NULL),
        (3, REPEAT(UNHEX(MD5(1)), 20000), '', '', 0, 0, NULL, NULL);
    CREATE TABLE `audit ``log``` (thing INT);
    CREATE VIEW z_notes AS SELECT id, note FROM things;
    CREATE VIEW a_count AS SELECT COUNT(*) AS n FROM z_notes;
    CREATE TRIGGER audited AFTER INSERT ON things FOR EACH ROW INSERT INTO `audit ``log``` VALUES (NEW.id);
    CREATE FUNCTION doubled(n INT) RETURNS INT DETERMINISTIC RETURN n * 2;
    CREATE PROCEDURE total() SELECT n FROM a_count;
    CREATE EVENT tidy ON SCHEDULE EVERY 1 YEAR DISABLE DO DELETE FROM `audit ``log```;
)";

ProcessResult cli(const QStringList &arguments, const QMap<QString, QString> &environment = {})
{
    return runProcess({test::buildPath("bin/tovra-cli"), arguments, environment}, std::chrono::seconds(200));
}

QString checksums(test::TestDatabase &database)
{
    // CHECKSUM TABLE is not dependable for a table with a virtual column.
    return database.value("SELECT SHA2(GROUP_CONCAT(MD5(JSON_ARRAY(id, MD5(data), HEX(note), HEX(old), ratio + 0e0, "
                          "flags + 0, HEX(place), seen, twice)) ORDER BY id), 256) FROM things")
           + database.rows("CHECKSUM TABLE `audit ``log```").first().section('|', 1);
}

class Run : public Test
{
protected:
    void save() const
    {
        Stores::connections().save({profile});
        Stores::jobs().save({job});
    }

    ProcessResult run(const QMap<QString, QString> &environment = {}) const
    {
        save();
        return cli({"run", uuidFileName(job.id)}, environment);
    }

    void expectFaithfulRestore(const DumpLocation &dump)
    {
        test::TestDatabase copy;
        const RunRecord record = RestoreEngine::run(dump, profile, {.targetSchema = copy.name()});
        ASSERT_EQ(record.status, RunRecord::Status::succeeded) << record.message.value_or("");
        EXPECT_EQ(checksums(copy), checksums(source));

        copy.run("INSERT INTO things (id) VALUES (21)");
        EXPECT_EQ(copy.value("SELECT doubled(thing) FROM `audit ``log```"), "42");
        EXPECT_EQ(copy.value("CALL total()"), "5");
        EXPECT_THAT(copy.rows("SHOW EVENTS"), ElementsAre(Has("|tidy|")));
    }

    QTemporaryDir folder;
    test::TestDatabase source{awkwardContent};
    ConnectionProfile profile = source.profile();
    BackupJob job = test::backupJob(source, folder.path());
};

} // namespace

TEST_F(Run, AFolderBackupRestoresUnderANewName)
{
    job.enabled = false;
    const ProcessResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const std::string time = R"(\[[0-9-]{10} [0-9:]{8} \+0000\] )";
    EXPECT_THAT(result.output.toStdString(), MatchesRegex(time + "Starting Nightly → .*/nightly\n(  [^\n]+% [^\n]*\n)+"
                                                          + time + "Done [0-9.]+ KB in [0-9]+s\n"));

    const std::vector<DumpInfo> dumps = BackupCatalog::dumps(job.jobFolder());
    ASSERT_EQ(dumps.size(), 1u);
    const RunRecord record = Stores::history().load().at(0);
    EXPECT_TRUE(record.scheduled);
    EXPECT_EQ(record.path, dumps[0].location.url());
    EXPECT_EQ(record.bytes, dumps[0].diskBytes);
    expectFaithfulRestore(dumps[0].location);
}

TEST_F(Run, ABucketBackupRestoresUnderANewNameAndNoSecretIsLeftAnywhere)
{
    const test::TestBucket bucket;
    job.name = "Nächtlich 夜";
    job.cloud = bucket.target();
    job.cloud->prefix = "/my dumps//a+b/";
    const test::FakeShell recorder(R"(exec "$TOVRA_MYSQLSH" "$@")");

    const ProcessResult result = run();
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_THAT(QString(result.output), Has("] Starting Nächtlich 夜 → s3://backups/my dumps/a+b/nächtlich-夜\n"));
    EXPECT_THAT(Stores::history().load().at(0).path, Has("s3://backups/my dumps/a+b/nächtlich-夜/2"));
    const std::vector<DumpInfo> dumps = CloudCatalog::dumps(job);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_TRUE(dumps[0].complete && dumps[0].hasChecksums);
    EXPECT_EQ(Stores::history().load().at(0).bytes, dumps[0].diskBytes);
    expectFaithfulRestore(dumps[0].location);

    // The recorder's folder holds every argument list and script.
    ASSERT_EQ(recorder.calls().size(), 2);
    for (const QString &secret : {bucket.secret(), test::sandboxVariable("TOVRA_TEST_PASSWORD")}) {
        for (const QString &place : {TovraPaths::root(), recorder.file(".")})
            EXPECT_THAT(test::filesContaining(place, secret.toUtf8()), IsEmpty());
        EXPECT_THAT(result.output + result.errors, Not(Has(secret.toUtf8())));
    }
    EXPECT_THAT(test::entries(TovraPaths::scripts()), IsEmpty());
}

TEST_F(Run, ReachesTheServerThroughItsTunnel)
{
    const test::SSHServer ssh;
    profile.ssh = ssh.config();
    Keychain::setPassword(test::SSHServer::passphrase, SSHConfig::keychainService, uuidText(profile.id));
    const ProcessResult result = run();
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(ssh.loginCount(), 1);
}

TEST_F(Run, KeepTwoRemovesOnlyTheJobsOwnOldest)
{
    job.retention.keepLast = 2;
    test::writeDumpMetadata(job.jobFolder() + "/before-the-migration", "2019-01-01 00:00:00");
    Files::makeFolder(job.jobFolder() + "/photos");
    test::writeDumpMetadata(folder.filePath("other-job/2019-01-01T00-00-00"), "2019-01-01 00:00:00");

    for (int round = 0; round < 4; ++round)
        ASSERT_EQ(run().exitCode, 0);
    const std::vector<RunRecord> runs = Stores::history().load();
    EXPECT_THAT(test::entries(job.jobFolder()),
                UnorderedElementsAre(DumpLocation{runs[0].path}.name(), DumpLocation{runs[1].path}.name(),
                                     "before-the-migration", "photos"));
    EXPECT_EQ(BackupCatalog::dumps(folder.filePath("other-job")).size(), 1u);
}

TEST_F(Run, AWrongPasswordFailsAlertsOnceAndLeavesNothing)
{
    const test::LoopbackHTTPServer webhook;
    AlertSettings{.webhookURL = webhook.url() + "/hook"}.save();
    Keychain::setPassword("not-the-password", profile.id);

    const ProcessResult result = run();
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.errors, Has("] failed: MySQL Error 1045"));
    ASSERT_EQ(webhook.requests().size(), 1u);
    EXPECT_EQ(JSON::parse(webhook.requests()[0].body)["event"].toString(), "backup.failed");
    EXPECT_THAT(test::entries(job.jobFolder()), IsEmpty());
    EXPECT_THAT(test::filesContaining(TovraPaths::root(), "not-the-password"), IsEmpty());
}

TEST_F(Run, ABucketRunWhosePruningFailedEndsWithAWarning)
{
    test::TestBucket bucket;
    job.cloud = bucket.target();
    job.retention.keepLast = 1;
    for (const char *file : {"@.json", "@.done.json"})
        bucket.put(job.cloud->jobPrefix(job.slug()) + "/2019-01-01T00-00-00/" + file, "{}");
    bucket.refuse("^DELETE ");

    const ProcessResult result = run();
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QStringList lines = QString::fromUtf8(result.output).trimmed().split('\n');
    EXPECT_THAT(lines.last().toStdString(),
                MatchesRegex(R"(\[.*\] Warning: Old backups weren't pruned: .* \(backed up [0-9.]+ KB in [0-9]+s\))"));
    EXPECT_FALSE(result.output.contains("] Done"));
}

TEST_F(Run, WithoutAKeyringTheRunSaysThePasswordWasNotRead)
{
    const ProcessResult result = run({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus")}});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.errors, AllOf(Has("The password could not be read from the keyring ("), Has("1045")));

    const test::TestBucket bucket;
    job.cloud = bucket.target();
    const ProcessResult cloud = run({{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder.filePath("no-bus")}});
    EXPECT_EQ(cloud.exitCode, 1);
    EXPECT_THAT(cloud.errors, Has("The cloud secret key could not be read from the keyring ("));
}

TEST_F(Run, ALockedKeyringFailsTheRunBeforeAnythingLogsIn)
{
    const test::PrivateKeyring keyring;
    const test::TestBucket bucket;
    keyring.store(Keychain::mysqlService, uuidText(profile.id), test::sandboxVariable("TOVRA_TEST_PASSWORD"));
    keyring.store(CloudTarget::keychainService, uuidText(bucket.target().id), bucket.secret());
    keyring.lock();
    const test::LoopbackHTTPServer webhook;
    AlertSettings{.webhookURL = webhook.url()}.save();
    const test::FakeShell recorder(R"(exec "$TOVRA_MYSQLSH" "$@")");
    const QMap<QString, QString> locked{{"DBUS_SESSION_BUS_ADDRESS", keyring.busAddress()}};

    const ProcessResult result = run(locked);
    EXPECT_EQ(result.exitCode, 1);
    const QString sentence = "The password could not be read from the keyring (the keyring is locked).";
    EXPECT_THAT(QString(result.errors), AllOf(Has("] failed: " + sentence), Not(Has("1045"))));
    EXPECT_EQ(Stores::history().load().at(0).message, sentence);
    ASSERT_EQ(webhook.requests().size(), 1u);
    EXPECT_EQ(JSON::parse(webhook.requests()[0].body)["message"].toString(), sentence);
    EXPECT_THAT(recorder.calls(), IsEmpty()) << "MySQL Shell was started without the password";

    job.cloud = bucket.target();
    const ProcessResult cloud = run(locked);
    EXPECT_EQ(cloud.exitCode, 1);
    EXPECT_THAT(cloud.errors, Has("The cloud secret key could not be read from the keyring (the keyring is locked)."));
}

TEST_F(Run, AServerThatStopsAnsweringFailsTheRunAtTheStallLimitAndAlerts)
{
    test::PrivateServer server;
    profile = server.profile();
    job.connectionID = profile.id;
    job.scope = {BackupScope::Instance{}};
    const test::LoopbackHTTPServer webhook;
    AlertSettings{.webhookURL = webhook.url()}.save();
    Settings::shared().set(MySQLShell::stallLimitSetting, 2);

    server.freeze();
    const ProcessResult result = run();
    server.thaw();
    EXPECT_EQ(result.exitCode, 1);
    const QString sentence = "MySQL Shell showed no progress and wrote nothing for 2s, so the run was stopped.";
    EXPECT_THAT(QString(result.errors), Has("] failed: " + sentence));
    const RunRecord record = Stores::history().load().at(0);
    EXPECT_EQ(record.status, RunRecord::Status::failed);
    EXPECT_THAT(record.message.value_or("").toStdString(), StartsWith(sentence.toStdString()));
    ASSERT_EQ(webhook.requests().size(), 1u);
    EXPECT_EQ(JSON::parse(webhook.requests()[0].body)["event"].toString(), "backup.failed");
    EXPECT_THAT(test::entries(job.jobFolder()), IsEmpty());
}

TEST_F(Run, AShellThatIsSilentButWritesIsLeftToWork)
{
    // Nothing printed for four times the limit, while the dump's folder keeps growing.
    const test::FakeShell shell(R"(
        folder=$(ls -d "$TOVRA_JOB_FOLDER"/*/)
        for round in 1 2 3 4 5 6 7 8; do head -c 100 /dev/zero >> "$folder/pad"; sleep 1; done
        rm "$folder/pad"
        exec "$TOVRA_MYSQLSH" "$@")");
    Settings::shared().set(MySQLShell::stallLimitSetting, 2);
    const ProcessResult result = run({{"TOVRA_JOB_FOLDER", job.jobFolder()}});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_THAT(result.output, Has("] Done "));
}

TEST_F(Run, AlertsThatCouldNotBeReadOrSentAreInTheRecordAndTheOutput)
{
    Files::writeAtomically(AlertSettings::path(), R"({"webhookURL": )");
    const ProcessResult damaged = run();
    EXPECT_EQ(damaged.exitCode, 0) << damaged.errors.toStdString();
    const QString unread = "The alert settings could not be read, so only the default alerts were sent: "
                           + AlertSettings::path() + " can't be read: ";
    EXPECT_THAT(QString(damaged.output), Has("] Warning: " + unread));
    EXPECT_THAT(Stores::history().load().at(0).message.value_or("").toStdString(), StartsWith(unread.toStdString()));

    // A scheduled failure with a webhook that nobody answers.
    AlertSettings{.webhookURL = "http://127.0.0.1:1/hook/s3cret-token"}.save();
    EXPECT_THAT(test::entries(TovraPaths::root()).filter("alerts.json.damaged-"), SizeIs(1));
    Keychain::setPassword("not-the-password", profile.id);
    const ProcessResult unsent = run();
    EXPECT_EQ(unsent.exitCode, 1);
    EXPECT_THAT(unsent.errors, AllOf(Has("1045"), Has(" The alert could not be sent. Webhook: "), Not(Has("s3cret"))));
    EXPECT_THAT(Stores::history().load().at(0).message.value_or(""), Has("The alert could not be sent. Webhook: "));
}

TEST_F(Run, AJobWithAVeryLongNameRunsIntoAFolderOfItsOwn)
{
    // Two names that differ only past the file system's limit, in characters of two, three and four bytes.
    for (const QString &stem : {QString(300, u'é'), QString(200, u'夜'), QString::fromUtf8("😀").repeated(150)}) {
        const QString first = job.jobFolder();
        job.name = stem + " a";
        ASSERT_EQ(run().exitCode, 0) << job.name;
        const QString folderA = job.jobFolder();
        job.id = QUuid::createUuid();
        job.name = stem + " b";
        ASSERT_EQ(run().exitCode, 0) << job.name;
        EXPECT_NE(job.jobFolder(), folderA);
        for (const QString &made : {folderA, job.jobFolder()}) {
            EXPECT_LE(QFileInfo(made).fileName().toUtf8().size(), 255);
            EXPECT_EQ(BackupCatalog::dumps(made).size(), 1u) << made;
        }
        EXPECT_NE(first, folderA);
    }
}

TEST_F(Run, AKilledRunLeavesNoShellBehindAndReadsInterrupted)
{
    // Like a shell that finishes the chunks under way when it is asked to stop, and writes to no reader.
    const test::FakeShell shell(R"(trap '' TERM PIPE; echo $$ > "$here/pid"; while :; do sleep 0.1; done)");
    save();
    ChildProcess program({test::buildPath("bin/tovra-cli"), {"run", uuidText(job.id)}});
    ASSERT_TRUE(test::eventually([&] { return QFile::exists(shell.file("pid")); }));
    ASSERT_TRUE(test::eventually([&] { return !Files::read(shell.file("pid")).trimmed().isEmpty(); }));
    const pid_t shellID = Files::read(shell.file("pid")).trimmed().toInt();
    EXPECT_EQ(Stores::history().load().at(0).status, RunRecord::Status::running);
    EXPECT_THAT(cli({"history"}).output, Has("  backup  running  Nightly  \n"));

    program.kill();
    const bool ended = test::eventually([&] { return kill(shellID, 0) != 0; });
    EXPECT_TRUE(ended) << "the shell outlived tovra-cli";
    if (!ended)
        kill(shellID, SIGKILL);
    EXPECT_THAT(cli({"history"}).output, Has("  backup  failed  Nightly  Interrupted\n"));
}

TEST_F(Run, AShutdownCancelsTheRunAndRemovesThePartialDump)
{
    const test::LoopbackHTTPServer webhook;
    AlertSettings{.webhookURL = webhook.url()}.save();
    job.options.maxRate = "1";
    save();

    ChildProcess program({test::buildPath("bin/tovra-cli"), {"run", uuidText(job.id)}});
    QByteArray output;
    const auto take = [&](QByteArrayView bytes) { output.append(bytes); };
    ASSERT_TRUE(test::eventually([&] { return program.readFor({}, take) || output.contains("MB/s"); }));
    program.terminate();

    EXPECT_EQ(program.readFor(std::chrono::seconds(60)), 1);
    EXPECT_EQ(Stores::history().load().at(0).status, RunRecord::Status::cancelled);
    EXPECT_THAT(test::entries(job.jobFolder()), IsEmpty());
    EXPECT_THAT(webhook.requests(), IsEmpty());
}

TEST(CommandLine, AnswersEachCommandOnTheRightStream)
{
    const ConnectionProfile profile{.name = "Shop", .enabled = false};
    const BackupJob job{.name = "Nightly", .connectionID = profile.id, .schedule = {Schedule::Daily{2, 5}}};
    const BackupJob orphan{.name = "Orphan"};
    Stores::connections().save({profile});
    Stores::jobs().save({job, orphan});
    const QDateTime start = QDateTime::fromString("2026-03-01T03:00:05+01:00", Qt::ISODate);
    Stores::upsertHistory({.kind = RunRecord::Kind::import, .title = "Old", .startedAt = start.addDays(-1)});
    Stores::upsertHistory({.title = "New", .startedAt = start, .status = RunRecord::Status::failed, .message = "Why"});

    const QString usage = "usage: tovra-cli run <job-id> | jobs | history [n] | doctor\n";
    const QString newest = "2026-03-01 02:00:05 +0000  backup  failed  New  Why\n";
    // No process carries the running one out any more.
    const QString history = newest + "2026-02-28 02:00:05 +0000  import  failed  Old  Interrupted\n";
    const struct
    {
        QStringList arguments;
        QString output, errors;
    } cases[] = {
        {{}, usage},
        {{"RUN"}, usage},
        {{"jobs"},
         uuidText(job.id) + "  Nightly  [Daily at 02:05]  Shop  Entire server\n" + uuidText(orphan.id)
             + "  Orphan  [Manual]  ?  Entire server\n"},
        {{"history", "1"}, newest},
        {{"history"}, history},
        {{"history", "500"}, history},
        {{"history", "0"}, "", "history: the count must be a positive number, not \"0\".\n"},
        {{"history", "abc"}, "", "history: the count must be a positive number, not \"abc\".\n"},
        {{"history", "-1"}, "", "history: the count must be a positive number, not \"-1\".\n"},
        {{"run", "nightly"}, "", "usage: tovra-cli run <job-id>\n"},
        {{"run", uuidFileName(profile.id)}, "", "No job " + uuidText(profile.id) + ".\n"},
        {{"run", uuidText(orphan.id)}, "", "Job Orphan points at a deleted connection.\n"},
    };
    for (const auto &[arguments, output, errors] : cases) {
        const ProcessResult result = cli(arguments);
        EXPECT_EQ(QString(result.output), output) << arguments.join(' ');
        EXPECT_EQ(QString(result.errors), errors);
        EXPECT_EQ(result.exitCode, errors.isEmpty() ? 0 : 1);
    }

    const ProcessResult skipped = cli({"run", uuidText(job.id)});
    EXPECT_THAT(skipped.output, Has("] Skipped Nightly: connection Shop is inactive\n"));
    EXPECT_EQ(skipped.exitCode, 0);
    EXPECT_EQ(Stores::history().load().size(), 2u);
}

TEST(CommandLine, ADamagedFileIsReportedNeverReadAsEmpty)
{
    const ConnectionProfile profile{.name = "Shop"};
    const BackupJob job{.name = "Nightly", .connectionID = profile.id};
    Stores::connections().save({profile});
    Stores::jobs().save({job});
    Stores::upsertHistory({.title = "Old"});
    const QString jobs = Stores::jobs().path(), connections = Stores::connections().path();

    const struct
    {
        QString file;
        QByteArray content;
        QStringList arguments;
    } cases[] = {
        {jobs, "[{\"name\": ", {"jobs"}},      {jobs, "[{\"name\": 1}]", {"run", uuidText(job.id)}},
        {jobs, "", {"run", uuidText(job.id)}}, {connections, "{}", {"run", uuidText(job.id)}},
        {connections, "[1]", {"jobs"}},        {Stores::history().path(), "[", {"history"}},
    };
    for (const auto &[file, content, arguments] : cases) {
        const QByteArray good = Files::read(file);
        Files::writeAtomically(file, content);
        const ProcessResult result = cli(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments.join(' ');
        EXPECT_THAT(QString(result.errors), Has(file + " can't be read: ")) << arguments.join(' ');
        EXPECT_EQ(result.output, "");
        Files::writeAtomically(file, good);
    }
}

TEST(CommandLine, DoctorNamesTheShell)
{
    EXPECT_THAT(cli({"doctor"}).output.toStdString(), MatchesRegex("mysqlsh: /.*/mysqlsh-standin\n.*stand-in.*\n"));

    const test::ScopedVariable noShell("TOVRA_MYSQLSH", std::nullopt);
    const ProcessResult result = cli({"doctor"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_THAT(result.errors, Has("was not found"));
}

TEST(CommandLine, LinksNoWindowLibrary)
{
    const QByteArray libraries = runProcess({"ldd", {test::buildPath("bin/tovra-cli")}}).output;
    EXPECT_THAT(libraries, AllOf(Has("Qt6Core"), Not(Has("Qt6Gui")), Not(Has("libX11"))));
}

// Each library a program links is loaded and bound at every start, with those it brings: the HTTP library alone
// brings a dozen. A listing needs neither it nor sockets; a run loads the HTTP library when it first sends.
TEST(CommandLine, StartsWithoutTheHTTPOrSocketLibraries)
{
    const QByteArray libraries = runProcess({"ldd", {test::buildPath("bin/tovra-cli")}}).output;
    EXPECT_THAT(libraries, AllOf(Has("libmariadb"), Not(Has("libcurl")), Not(Has("Qt6Network"))));
}
