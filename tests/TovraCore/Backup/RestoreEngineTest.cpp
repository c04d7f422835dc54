#include "TovraCore/Backup/RestoreEngine.h"

#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Backup/BackupEngine.h"
#include "TovraCore/Backup/DumpInspector.h"
#include "TovraCore/Backup/DumpReading.h"
#include "TovraCore/Backup/Preflight.h"
#include "TovraCore/Backup/RestorePlan.h"
#include "TovraCore/Backup/RestorePlanner.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Keychain.h"
#include "TovraCore/SQL/Quoting.h"
#include "tests/support/Dumps.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/Test.h"

using namespace tovra;
using namespace testing;
using test::Has;
using enum RunRecord::Status;

namespace {

class Restore : public Test
{
protected:
    RunRecord run() const { return RestoreEngine::run(dump, profile, options); }

    RunRecord runAndStopWhen(const std::function<bool(const ShellProgress &)> &isTime) const
    {
        std::stop_source stop;
        return RestoreEngine::run(dump, profile, options, {stop.get_token(), [&](const ShellProgress &progress) {
                                                               if (isTime(progress))
                                                                   stop.request_stop();
                                                           }});
    }

    RunRecord runAndStopAt(const QString &phase) const
    {
        return runAndStopWhen([&](const ShellProgress &progress) { return progress.phase.startsWith(phase); });
    }

    QStringList findings() const
    {
        QStringList titles;
        for (const PreflightCheck &check : Preflight::restore(DumpInspector::inspect(dump.path), profile, options))
            titles << check.title;
        return titles;
    }

    QTemporaryDir folder;
    test::TestDatabase database{"CREATE TABLE t (word TEXT); INSERT INTO t VALUES ('dumped')"};
    DumpLocation dump = test::makeDump(database, folder.path());
    ConnectionProfile profile = database.profile();
    RestoreOptions options;
};

class ReplacingRestore : public Restore
{
protected:
    ReplacingRestore()
    {
        database.run("UPDATE t SET word = 'current'");
        options = {.replaceExisting = true, .safetyBackupFolder = folder.filePath("safety")};
    }

    QString word() { return database.value("SELECT word FROM " + SQL::qualified(database.name(), "t")); }

    /// Dumps the database again with a table of 3000 rows in several data files, and changes `t` after.
    void dumpWithBigTable(const QString &filler)
    {
        database.run("UPDATE t SET word = 'dumped'; CREATE TABLE big (n INT PRIMARY KEY, filler TEXT);"
                     "INSERT INTO big SELECT seq, "
                     + filler + " FROM seq_1_to_3000");
        dump = test::makeDump(database, folder.path());
        database.run("UPDATE t SET word = 'current'");
    }

    DumpLocation safetyDump() const
    {
        const QDir safety(options.safetyBackupFolder);
        return BackupCatalog::dumps(safety.filePath(test::entries(safety.path()).value(0))).at(0).location;
    }
};

} // namespace

TEST_F(Restore, ALoadCancelledMidwayResumesWithEveryRowOnce)
{
    const QString table = "CREATE TABLE big (n INT PRIMARY KEY, filler TEXT);";
    database.run(table + "INSERT INTO big SELECT seq, REPEAT('x', 100) FROM seq_1_to_10000");
    dump = test::makeDump(database, folder.path());

    // The load cannot get past this row until the transaction ends.
    test::TestDatabase copy(table + "BEGIN; INSERT INTO big VALUES (5000, '')");
    options = {.targetSchema = copy.name(), .ignoreExistingObjects = true};
    EXPECT_FALSE(RestoreEngine::canResume(dump, profile, options));
    const RunRecord stopped = runAndStopWhen([](const ShellProgress &progress) { return progress.fraction > 0; });
    copy.run("ROLLBACK");
    EXPECT_EQ(stopped.status, cancelled);
    EXPECT_EQ(stopped.message, "Stopped. Progress was saved — resume any time.");
    EXPECT_THAT(copy.value("SELECT COUNT(*) FROM big").toInt(), AllOf(Gt(0), Lt(5000)));
    EXPECT_TRUE(RestoreEngine::canResume(dump, profile, options));

    options.ignoreExistingObjects = false;
    const RunRecord resumed = run();
    ASSERT_EQ(resumed.status, succeeded) << resumed.message.value_or("");
    EXPECT_THAT(copy.rows("SELECT COUNT(*), SUM(n), (SELECT COUNT(*) FROM t) FROM big"),
                ElementsAre("10000|50005000|1"));
    EXPECT_EQ(resumed.bytes, DumpInspector::inspect(dump.path).dataBytes);
    EXPECT_FALSE(RestoreEngine::canResume(dump, profile, options));
}

TEST_F(Restore, ProgressBelongsToOneDumpServerAndTarget)
{
    ConnectionProfile tunnelled = profile, otherTunnel = profile;
    tunnelled.ssh = {true, "bastion", 22};
    otherTunnel.ssh = {true, "bastion", 2222};
    const QSet<QString> files{RestoreEngine::progressFile(dump, profile, {}),
                              RestoreEngine::progressFile(dump, profile, {.targetSchema = "sales"}),
                              RestoreEngine::progressFile({dump.path + "-2"}, profile, {}),
                              RestoreEngine::progressFile(dump, tunnelled, {}),
                              RestoreEngine::progressFile(dump, otherTunnel, {})};
    EXPECT_EQ(files.size(), 5);
    EXPECT_THAT(files, Contains(RestoreEngine::progressFile({dump.path + "/x/../"}, profile, {})));
}

TEST_F(Restore, StartingOverForgetsProgressAndExistingTablesStopTheLoad)
{
    Files::writeAtomically(RestoreEngine::progressFile(dump, profile, options), "{\"done\": \"start\"}\n");
    options.startOver = true;
    // Nothing was loaded, so there is nothing to resume from.
    EXPECT_EQ(run().message, "Duplicate objects found in destination database");
    EXPECT_FALSE(RestoreEngine::canResume(dump, profile, options));
    EXPECT_THAT(database.rows("SELECT * FROM t"), ElementsAre("dumped"));
}

TEST_F(Restore, AnAccountThatCannotTurnOffTheBinaryLogRestoresWithItOn)
{
    test::TestDatabase copy;
    profile = {.port = profile.port, .user = test::uniqueName("restorer")};
    Keychain::setPassword("pässword", profile.id);
    copy.run("CREATE USER " + profile.user + " IDENTIFIED BY 'pässword'; GRANT ALL ON * TO " + profile.user);
    options.targetSchema = copy.name();

    EXPECT_THAT(findings(), ElementsAre(Has("Connected to MariaDB 1"), "local_infile is ON", "Binary log will stay on",
                                        '`' + copy.name() + "` already exists"));
    const RunRecord record = run();
    EXPECT_EQ(record.status, succeeded);
    EXPECT_THAT(record.message, Optional(Has("Binary logging stayed on")));
    EXPECT_EQ(copy.value("SELECT word FROM t"), "dumped");
    copy.run("DROP USER " + profile.user);
}

TEST_F(Restore, PreflightNamesWhatIsInTheWay)
{
    profile.defaultSchema = "dropped_by_accident";
    EXPECT_THAT(findings(), ElementsAre(Has("Connected"), "local_infile is ON", "1 database already exist"));

    Files::writeAtomically(dump.path + "/@.json", R"({"serverVersion": "8.0.36"})");
    options.targetSchema = database.name().toUpper();
    EXPECT_THAT(findings(),
                ElementsAre(Has("Connected"), "local_infile is ON", Has("Version change MySQL 8.0.36 → MariaDB 1")));

    QFile::remove(dump.path + "/@.done.json");
    const test::ScopedVariable noShell("TOVRA_MYSQLSH", std::nullopt);
    profile.port = 1;
    EXPECT_THAT(findings(), ElementsAre("Dump is incomplete", "MySQL Shell missing", "Can't connect"));
}

TEST_F(Restore, PreflightWarnsOfAnExistingTargetOnlyWhereItsTablesAreInTheWay)
{
    const QString warning = '`' + database.name() + "` already exists";
    const std::pair<RestoreOptions, bool> cases[] = {
        {{.targetSchema = database.name()}, true},
        {{.targetSchema = database.name(), .ignoreExistingObjects = true}, false},
        {{.targetSchema = database.name(), .replaceExisting = true}, false},
    };
    for (const auto &[chosen, warns] : cases) {
        options = chosen;
        EXPECT_EQ(findings().contains(warning), warns) << findings().join(", ").toStdString();
    }
}

TEST_F(ReplacingRestore, LeavesASafetyDumpThatRestores)
{
    const RunRecord record = run();
    ASSERT_EQ(record.status, succeeded) << record.message.value_or("");
    EXPECT_EQ(word(), "dumped");
    EXPECT_EQ(record.message, "Previous data was backed up to " + safetyDump().path + " before replacing.");

    const RunRecord undone = RestoreEngine::run(safetyDump(), profile, {.replaceExisting = true});
    EXPECT_EQ(undone.message, std::nullopt);
    EXPECT_EQ(word(), "current");
}

TEST_F(ReplacingRestore, DropsNothingUnlessTheDumpCanTakeItsPlace)
{
    const auto expectRefusal = [&](const QString &reason) {
        const RunRecord record = run();
        EXPECT_EQ(record.status, failed);
        EXPECT_THAT(record.message, Optional(Has(reason)));
        ASSERT_EQ(word(), "current") << reason;
    };
    {
        // A safety dump that doesn't read back could undo nothing.
        const test::FakeShell damaging(R"("$TOVRA_MYSQLSH" "$@"; status=$?; for f in )" + options.safetyBackupFolder
                                       + R"(/*/*/@.data@*; do printf x >> "$f"; done; exit $status)");
        expectRefusal("doesn't read back, so nothing was replaced: `@.data@0.sql.zst` holds");
    }
    options.safetyBackupFolder = "/dev/null/safety";
    expectRefusal("Safety backup failed, so nothing was replaced: Couldn't create /dev/null");
    options.safetyBackupFolder.clear();

    profile.readOnly = true;
    expectRefusal("Read-only connection: restoring writes to the server.");
    profile.readOnly = false;

    options.includeSchemas = {database.name(), "other"};
    expectRefusal("the dump doesn't hold `other`");
    options.includeSchemas.clear();
    {
        const test::ScopedVariable noShell("TOVRA_MYSQLSH", std::nullopt);
        expectRefusal("MySQL Shell missing");
    }
    Files::writeAtomically(dump.path + "/@.done.json", "");
    expectRefusal("Dump is incomplete");

    Files::writeAtomically(dump.path + "/@.json", R"({"schemas": ["a", "b"]})");
    options.targetSchema = database.name();
    expectRefusal("exactly one database");
}

TEST_F(ReplacingRestore, DropsNothingAfterAnEarlyCancel)
{
    EXPECT_THAT(runAndStopAt("Backing up").message, Optional(Has("nothing was replaced")));

    const RunRecord record = runAndStopAt("Dropping");
    EXPECT_EQ(record.status, cancelled);
    EXPECT_THAT(record.message, Optional(Has(safetyDump().path)));
    EXPECT_THAT(record.message, Optional(Not(Has("resume"))));

    options.safetyBackupFolder.clear();
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(RestoreEngine::run(dump, profile, options, {stop.get_token()}).status, cancelled);
    EXPECT_EQ(word(), "current");
}

TEST_F(ReplacingRestore, AFailedLoadStillSaysWhereTheOldDataIs)
{
    const test::FakeShell shell(R"(grep -q loadDump "$script" || exec "$TOVRA_MYSQLSH" "$@")");
    const RunRecord record = run();
    EXPECT_TRUE(
        record.message->startsWith("Restore failed. Loading back the data backed up before replacing failed too "
                                   "(Restore failed.): the previous data is in "
                                   + safetyDump().path + '.'))
        << record.message->toStdString();
    EXPECT_THAT(record.message, Optional(Not(Has("resume"))));
}

TEST_F(ReplacingRestore, ALoadKilledAfterTheDropPutsTheOldDataBack)
{
    dumpWithBigTable("REPEAT('x', 100)");
    database.run("DELETE FROM big WHERE n > 10");
    const QString kill = "export TOVRA_STANDIN_KILL_AFTER=1; exec \"$TOVRA_MYSQLSH\" \"$@\"";
    {
        // Only the load of the dump dies; the safety dump loads back.
        const test::FakeShell shell("grep -q /safety/ \"$script\" || " + kill);
        const RunRecord record = run();
        EXPECT_EQ(record.status, failed);
        EXPECT_THAT(record.message, Optional(Has("loaded back, so `" + database.name() + "` is as it was.")));
        EXPECT_THAT(record.message, Optional(Not(Has("resume"))));
        EXPECT_EQ(word(), "current");
        EXPECT_EQ(database.value("SELECT COUNT(*) FROM big"), "10");
        EXPECT_TRUE(RestoreEngine::savedProgress(dump, profile).isEmpty());
    }
    {
        // Without a copy there is nothing to put back, and the load is the one to finish.
        options.safetyBackupFolder.clear();
        const test::FakeShell shell(kill);
        const RunRecord record = run();
        EXPECT_THAT(record.message, Optional(Has("deleted without a copy, so `" + database.name()
                                                 + "` is left with what the load had reached.")));
        EXPECT_TRUE(record.message->endsWith("Progress was saved — you can resume.")) << record.message->toStdString();
        EXPECT_EQ(RestoreEngine::savedProgress(dump, profile).value(""), (RestoreOptions{.replaceExisting = true}));
    }
    options.replaceExisting = false;
    const RunRecord finished = run();
    ASSERT_EQ(finished.status, succeeded) << finished.message.value_or("");
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM big"), "3000");

    options = {.replaceExisting = true, .safetyBackupFolder = folder.filePath("safety")};
    {
        const test::FakeShell shell("grep -q loadDump \"$script\" && grep -q /safety/ \"$script\" && exit 1; " + kill);
        const RunRecord record = run();
        EXPECT_THAT(record.message, Optional(Has("Loading back the data backed up before replacing failed too")));
        EXPECT_THAT(record.message, Optional(Has("the previous data is in " + options.safetyBackupFolder)));
        EXPECT_THAT(record.message, Optional(Not(Has("resume"))));
    }
}

TEST_F(ReplacingRestore, APutBackIsJudgedByItsStoredProgramsToo)
{
    dumpWithBigTable("REPEAT('x', 100)");
    database.run("CREATE PROCEDURE p() SELECT 1");
    // The load of the dump dies; the safety dump loads back, and then the procedure is lost.
    const test::FakeShell shell(R"(if grep -q loadDump "$script"; then
  if grep -q /safety/ "$script"; then
    "$TOVRA_MYSQLSH" "$@" || exit
    exec mariadb -h 127.0.0.1 -P "$TOVRA_TEST_PORT" -u "$TOVRA_TEST_USER" -p"$TOVRA_TEST_PASSWORD" -e "DROP PROCEDURE )"
                                + database.name() + R"(.p"
  fi
  export TOVRA_STANDIN_KILL_AFTER=1
fi
exec "$TOVRA_MYSQLSH" "$@")");
    const RunRecord record = run();
    EXPECT_THAT(record.message, Optional(Has("loaded back, but the server doesn't hold all of it: the previous data is "
                                             "in "
                                             + safetyDump().path)));
    EXPECT_EQ(word(), "current");
}

TEST_F(ReplacingRestore, DropsNothingWhereTheDumpCannotBeReadThrough)
{
    dumpWithBigTable("MD5(seq)");
    const QDir files(dump.path);
    const QString chunk = files.entryList({"@.data@*"}, QDir::Files, QDir::Size).value(0);
    const QByteArray whole = Files::read(files.filePath(chunk));
    const QByteArray contents = Files::read(files.filePath("@.contents.json"));

    struct Case
    {
        std::function<void()> damage;
        QString finding;
    };
    const std::vector<Case> cases{
        {[&] {
             Files::writeAtomically(files.filePath(chunk),
                                    QByteArray(whole).replace(whole.size() / 2, 8, QByteArray(8, 'x')));
         },
         '`' + chunk + "` doesn't decode"},
        {[&] { Files::writeAtomically(files.filePath(chunk), whole.chopped(10)); },
         '`' + chunk + "` holds " + QString::number(whole.size() - 10) + " bytes where the dump recorded "
             + QString::number(whole.size())},
        // Named once, though both the list of definitions and the completion file name it.
        {[&] { QFile::remove(files.filePath(chunk)); },
         "Dump is damaged. `" + chunk + "` is missing. Loading it would stop part-way."},
        {[&] { Files::writeAtomically(files.filePath("@.contents.json"), contents.chopped(5)); },
         "`@.contents.json` isn't readable"},
        {[&] { QFile::remove(files.filePath("@.contents.json")); }, "`@.contents.json` is missing"},
        {[&] { Files::writeAtomically(files.filePath(chunk), {}); },
         '`' + chunk + "` holds 0 bytes where the dump recorded " + QString::number(whole.size())},
        {[&] { Files::writeAtomically(files.filePath(chunk), whole + whole); },
         '`' + chunk + "` holds " + QString::number(2 * whole.size()) + " bytes where the dump recorded "
             + QString::number(whole.size())},
        // What the loader can't open, whoever runs it.
        {[&] {
             QFile::remove(files.filePath(chunk));
             QFile::link(files.filePath("gone"), files.filePath(chunk));
         },
         '`' + chunk + "` isn't a file"},
    };
    for (const Case &c : cases) {
        c.damage();
        const RunRecord record = run();
        EXPECT_EQ(record.status, failed);
        EXPECT_THAT(record.message, Optional(Has("Nothing was replaced: Dump is damaged. ")));
        EXPECT_THAT(record.message, Optional(Has(c.finding)));
        EXPECT_EQ(word(), "current") << c.finding;
        QFile::remove(files.filePath(chunk));
        Files::writeAtomically(files.filePath(chunk), whole);
        Files::writeAtomically(files.filePath("@.contents.json"), contents);
    }
    EXPECT_EQ(run().status, succeeded);
}

TEST_F(ReplacingRestore, DamageInADatabaseThatIsNotRestoredStopsNothing)
{
    test::TestDatabase other("CREATE TABLE t (word TEXT); INSERT INTO t VALUES ('other')");
    database.run("UPDATE t SET word = 'dumped'");
    BackupJob job = test::backupJob(database, folder.path());
    job.scope = {BackupScope::Schemas{{database.name(), other.name()}}};
    dump = {BackupEngine::run(job, profile, false).path};
    database.run("UPDATE t SET word = 'current'");
    other.run("UPDATE t SET word = 'changed'");

    // The stand-in's data files are named by number; its list of definitions says whose each is.
    QString chunk;
    for (const QJsonValue &schema : QJsonDocument::fromJson(Files::read(dump.path + "/@.contents.json")).array()) {
        for (const QJsonValue &object : schema["objects"].toArray()) {
            if (schema["name"] == other.name() && !object["chunks"].toArray().isEmpty())
                chunk = object["chunks"][0].toString();
        }
    }
    ASSERT_FALSE(chunk.isEmpty());
    Files::writeAtomically(dump.path + '/' + chunk, "damaged");

    options.includeSchemas = {other.name()};
    EXPECT_THAT(run().message, Optional(Has("Nothing was replaced: Dump is damaged. `" + chunk + '`')));
    EXPECT_EQ(other.value("SELECT word FROM t"), "changed");

    options.includeSchemas = {database.name()};
    const RunRecord record = run();
    ASSERT_EQ(record.status, RunRecord::Status::succeeded) << record.message.value_or("");
    EXPECT_EQ(word(), "dumped");
    EXPECT_EQ(other.value("SELECT word FROM t"), "changed");
}

TEST_F(ReplacingRestore, AMySQL8DumpIntoMariaDBIsRefusedBeforeAnythingIsDropped)
{
    // What a dump from MySQL 8 records: its version, and collations that MariaDB doesn't have.
    static const QRegularExpression collation("utf8mb4_[a-z0-9_]+_ci");
    const QString contents = QString::fromUtf8(Files::read(dump.path + "/@.contents.json"));
    ASSERT_TRUE(contents.contains(collation));
    Files::writeAtomically(dump.path + "/@.contents.json",
                           QString(contents).replace(collation, "utf8mb4_0900_ai_ci").toUtf8());
    QJsonObject meta = QJsonDocument::fromJson(Files::read(dump.path + "/@.json")).object();
    meta["serverVersion"] = "8.0.36";
    Files::writeAtomically(dump.path + "/@.json", QJsonDocument(meta).toJson());

    EXPECT_THAT(findings(), Contains(Has("Version change MySQL 8.0.36 → MariaDB 1")));
    EXPECT_THAT(findings(), Contains("Collation missing: utf8mb4_0900_ai_ci"));
    options.ignoreVersion = true;
    const RunRecord record = run();
    EXPECT_THAT(record.message, Optional(Has("Nothing was replaced: Collation missing: utf8mb4_0900_ai_ci.")));
    EXPECT_EQ(word(), "current");
}

TEST(ServerCollations, KnowWhatTheServerCallsByOtherNames)
{
    const ServerCollations server = ServerCollations::fromRows({{"utf8mb3_general_ci", "utf8mb3"},
                                                                {"utf8mb4_bin", "utf8mb4"},
                                                                {"binary", "binary"},
                                                                {"uca1400_ai_ci", std::nullopt}});
    for (const char *name : {"utf8_general_ci", "UTF8MB4_BIN", "utf8mb4_uca1400_ai_ci", "binary", "uca1400_ai_ci"})
        EXPECT_TRUE(server.hasCollation(name)) << name;
    for (const char *name : {"utf8mb4_0900_ai_ci", "latin1_uca1400_ai_ci", "uca1400", "utf8mb4"})
        EXPECT_FALSE(server.hasCollation(name)) << name;
    EXPECT_TRUE(server.hasCharacterSet("utf8"));
    EXPECT_FALSE(server.hasCharacterSet("latin1"));
}

TEST(DumpReading, ReadsTheFilesOfMySQLShellsOwnLayout)
{
    // A database of two tables: the second lost its files, and the first one's data ends early.
    const QByteArray whole("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x33\xe4\x4c\x2f\x4a\x4d\xcd\xe3\x32\xe2\x4c"
                           "\xca\x29\x4d\xe5\x02\x00\x21\xa3\x90\x84\x0f\x00\x00\x00",
                           35);
    const QTemporaryDir folder;
    const QDir dump(folder.path());
    const std::pair<const char *, QByteArray> files[] = {
        {"@.json", R"({"schemas": ["shop"], "basenames": {"shop": "shop"}})"},
        {"@.done.json", R"({"chunkFileBytes": {"shop@t@@0.tsv.gz": 30, "shop@u@@0.tsv.gz": 12}})"},
        {"@.users.sql", "CREATE USER a@b; -- CHARSET koi9"},
        {"shop.json", R"({"tables": ["t", "u"], "includesDdl": true})"},
        {"shop.sql", "CREATE DATABASE shop DEFAULT CHARACTER SET utf8mb4 COLLATE utf8mb4_0900_ai_ci;"},
        {"shop@t.json", "{"},
        {"shop@t.sql", "CREATE TABLE t (n INT, c TEXT COLLATE latin1_bin);"},
        {"shop@t@@0.tsv.gz", whole.first(30)},
    };
    for (const auto &[name, content] : files)
        Files::writeAtomically(dump.filePath(name), content);

    const DumpReading reading = DumpReading::read({folder.path()}, {});
    EXPECT_THAT(reading.damage,
                UnorderedElementsAre(Has("`shop@t.json` isn't readable"), "`shop@u@@0.tsv.gz` is missing.",
                                     "`shop@u.json` is missing.", "`shop@u.sql` is missing.",
                                     "`shop@t@@0.tsv.gz` ends before its data does."));
    EXPECT_THAT(reading.collations, UnorderedElementsAre("utf8mb4_0900_ai_ci", "latin1_bin"));
    EXPECT_THAT(reading.characterSets, UnorderedElementsAre("utf8mb4"));

    Files::writeAtomically(dump.filePath("shop@t@@0.tsv.gz"), whole);
    Files::writeAtomically(dump.filePath("@.done.json"), R"({"chunkFileBytes": {"shop@t@@0.tsv.gz": 35}})");
    Files::writeAtomically(dump.filePath("shop.json"), R"({"tables": ["t"]})");
    Files::writeAtomically(dump.filePath("shop@t.json"), "{}");
    EXPECT_THAT(DumpReading::read({folder.path()}, {}).damage, IsEmpty());
}

TEST(DumpReading, NeedsTheMetadataOfEachDatabaseItRestoresAndOfNoOther)
{
    const QTemporaryDir folder;
    const QDir dump(folder.path());
    const std::pair<const char *, QByteArray> files[] = {
        {"@.json", R"({"schemas": ["shop", "crm", "hr"]})"},
        {"@.done.json", "{}"},
        {"shop.json", R"({"tables": ["t"], "views": ["v"]})"},
        {"shop@t.json", "{}"},
        {"shop@t.sql", "CREATE TABLE t (n INT);"},
        {"crm.json", R"({"tables": [], "includesDdl": true})"},
        {"crm.sql", "CREATE DATABASE crm;"},
        {"hr.json", "{"},
    };
    for (const auto &[name, content] : files)
        Files::writeAtomically(dump.filePath(name), content);
    QFile::link(dump.filePath("gone"), dump.filePath("crm@v.sql"));

    // A database without its metadata is one whose tables the loader can't know.
    EXPECT_THAT(DumpReading::read({folder.path()}, {"shop"}).damage,
                UnorderedElementsAre("`shop.sql` is missing.", "`shop@v.sql` is missing."));
    EXPECT_THAT(DumpReading::read({folder.path()}, {"crm"}).damage, ElementsAre("`crm@v.sql` isn't a file."));
    EXPECT_THAT(DumpReading::read({folder.path()}, {"hr"}).damage, ElementsAre(Has("`hr.json` isn't readable")));
    QFile::remove(dump.filePath("hr.json"));
    EXPECT_THAT(DumpReading::read({folder.path()}, {"hr"}).damage, ElementsAre("`hr.json` is missing."));
}

TEST(DumpReading, FindsNamesInConversionsOtherLiteralsAndMariaDBsComments)
{
    DumpReading reading;
    reading.collectNames("CREATE VIEW v AS SELECT CONVERT(a USING koi8u), CONVERT(b, CHAR), _cp1250 'x', _greek X'41', "
                         "_hebrew 0x41, _tis620 b'1', _ascii"
                         " /*M!100316 COLLATE utf8mb4_uca1400_ai_ci */ FROM t JOIN u USING (id) "
                         "WHERE (SELECT 1 FROM w JOIN z USING (k)) AND _col = 1");
    EXPECT_THAT(reading.characterSets, UnorderedElementsAre("koi8u", "cp1250", "greek", "hebrew", "tis620"));
    EXPECT_THAT(reading.collations, UnorderedElementsAre("utf8mb4_uca1400_ai_ci"));
}

TEST(DumpReading, FindsTheNamesWhereverDefinitionsPutThem)
{
    DumpReading reading;
    reading.collectNames("CREATE TABLE t (a TEXT CHARACTER SET latin1 COLLATE latin1_bin, b CHAR(1) CHARSET ascii) "
                         "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_0900_ai_ci; "
                         "/*!50003 SET character_set_client = cp1251 */; /*!50003 SET collation_connection = "
                         "koi8r_general_ci */; SET NAMES `big5`; SELECT _ujis'x', 'charset', @saved_cs_client; "
                         "SET character_set_client = @saved_cs_client; -- COLLATE commented_ci");
    EXPECT_THAT(reading.characterSets, UnorderedElementsAre("latin1", "ascii", "utf8mb4", "cp1251", "big5", "ujis"));
    EXPECT_THAT(reading.collations, UnorderedElementsAre("latin1_bin", "utf8mb4_0900_ai_ci", "koi8r_general_ci"));
}

TEST_F(ReplacingRestore, ANameInOtherLetterCaseIsAnotherDatabase)
{
    test::TestDatabase twin("CREATE TABLE a (n INT); CREATE TABLE b (n INT)", database.name().toUpper());
    const TargetSchemas schemas = RestorePlanner::schemas(twin.client());
    ASSERT_TRUE(schemas.find(database.name()) && schemas.find(twin.name()));
    EXPECT_EQ(schemas.find(database.name())->tables, 1);
    EXPECT_EQ(schemas.find(twin.name())->tables, 2);
    EXPECT_EQ(schemas.find("T" + database.name().mid(1)), nullptr);
    EXPECT_TRUE((TargetSchemas{{{"shop"}}, true}.find("Shop")));

    options.targetSchema = twin.name();
    ASSERT_EQ(run().status, succeeded);
    EXPECT_THAT(twin.rows("SHOW TABLES"), ElementsAre("t"));
    EXPECT_EQ(word(), "current");
}

TEST_F(ReplacingRestore, ManyLongNamesStillGetASafetyDump)
{
    std::list<test::TestDatabase> databases;
    BackupScope::Schemas scope;
    for (int i = 0; i < 4; ++i)
        scope.names << databases.emplace_back("", test::uniqueName(QString(30, u'庫'))).name();
    BackupJob job = test::backupJob(database, folder.path());
    job.scope = {scope};
    dump = {BackupEngine::run(job, profile, false).path};

    ASSERT_EQ(run().status, succeeded);
    EXPECT_EQ(DumpInspector::inspect(safetyDump().path).schemas, scope.names);
}

TEST_F(Restore, AWholeServerComesBackWithItsAccountsOnceLocalInfileIsOn)
{
    const test::PrivateServer server({"--local-infile=0"});
    const auto client = server.connect();
    for (const char *sql : {"CREATE DATABASE shop", "CREATE TABLE shop.t AS SELECT 'dumped' AS word",
                            "CREATE USER clerk", "GRANT SELECT ON shop.* TO clerk"})
        client->query(sql);
    profile = server.profile();
    dump = {BackupEngine::run({.name = "All", .destination = folder.path()}, profile, false).path};
    client->query("UPDATE shop.t SET word = 'newer'");
    client->query("DROP USER clerk");

    options = {.loadUsers = true, .replaceExisting = true};
    EXPECT_THAT(run().message, Optional(Has("Nothing was replaced: local_infile is OFF.")));
    EXPECT_EQ(client->scalar("SELECT word FROM shop.t"), "newer");

    client->query(Preflight::restore(DumpInspector::inspect(dump.path), profile, options).at(1).fix.value());
    EXPECT_EQ(run().status, succeeded);
    EXPECT_EQ(client->scalar("SELECT word FROM shop.t"), "dumped");
    EXPECT_EQ(client->strings("SHOW GRANTS FOR clerk").size(), 2u);
}

TEST(RestorePlanner, ProposesAndChecksNames)
{
    EXPECT_EQ(RestorePlanner::suggestedName("Shop", {"sales"}), "Shop");
    EXPECT_EQ(RestorePlanner::suggestedName("shop", {"Shop"}), "shop_restored");
    EXPECT_EQ(RestorePlanner::suggestedName("shop", {"shop", "SHOP_RESTORED"}), "shop_restored_2");

    EXPECT_TRUE(RestorePlanner::isValidName("my " + QString(61, u'é')));
    for (const QString &name : QStringList{"", QString(65, 'a'), "a.b", "a/b", "a\\b", " a", "a\t", "a\u00A0"})
        EXPECT_FALSE(RestorePlanner::isValidName(name)) << name;
}

namespace {

/// The plan that the restore screen would make for a dump of one database into an existing one.
RestoreOptions planInto(const DumpInfo &dump, MySQLClient &client, const QString &database, RestoreConflict conflict,
                        const QString &safetyFolder = {})
{
    const TargetSchemas schemas = RestorePlanner::schemas(client);
    const RestoreRequest request{
        .dump = &dump,
        .schemas = &schemas,
        .choices = {.mode = RestoreTargetMode::existing, .existingName = database, .conflict = conflict},
        .safetyFolder = safetyFolder};
    const RestorePlan plan = RestorePlan::make(request);
    if (plan.problem)
        throw Error(*plan.problem);
    return plan.options;
}

} // namespace

TEST_F(Restore, AMergeLeavesTheTablesThatAreThereAsTheyAre)
{
    database.run("CREATE TABLE kept (n INT); INSERT INTO kept VALUES (1), (2); CREATE TABLE added (n INT);"
                 "INSERT INTO added VALUES (7)");
    dump = test::makeDump(database, folder.path());
    test::TestDatabase copy("CREATE TABLE kept (n INT); INSERT INTO kept VALUES (10), (20), (30)");

    options = planInto(DumpInspector::inspect(dump.path), copy.client(), copy.name(), RestoreConflict::merge);
    const RunRecord record = run();
    ASSERT_EQ(record.status, succeeded) << record.message.value_or("");
    EXPECT_THAT(copy.rows("SELECT n FROM kept ORDER BY n"), ElementsAre("10", "20", "30"));
    EXPECT_THAT(copy.rows("SELECT n FROM added"), ElementsAre("7"));
    EXPECT_THAT(copy.rows("SELECT word FROM t"), ElementsAre("dumped"));
}

TEST_F(ReplacingRestore, ATablesOnlyDumpReplacesItsOwnTablesAndNoOthers)
{
    database.run("CREATE TABLE other (n INT); INSERT INTO other VALUES (5);"
                 "CREATE TABLE child (id INT PRIMARY KEY, word TEXT)");
    BackupJob job = test::backupJob(database, folder.path());
    job.scope = {BackupScope::Tables{database.name(), {"t"}}};
    dump = {BackupEngine::run(job, profile, false).path};
    database.run("UPDATE t SET word = 'newer'; UPDATE other SET n = 6");

    const DumpInfo info = DumpInspector::inspect(dump.path);
    options = planInto(info, database.client(), database.name(), RestoreConflict::replace, options.safetyBackupFolder);
    const RunRecord record = run();
    ASSERT_EQ(record.status, succeeded) << record.message.value_or("");
    EXPECT_EQ(word(), "current");
    EXPECT_THAT(database.rows("SELECT n FROM other"), ElementsAre("6"));
    EXPECT_THAT(database.rows("SHOW TABLES"), UnorderedElementsAre("child", "other", "t"));

    // The safety dump holds only that table, and brings back what was replaced.
    EXPECT_THAT(DumpInspector::inspect(safetyDump().path).tables.value(database.name()), ElementsAre("t"));
    const RunRecord undone =
        RestoreEngine::run(safetyDump(), profile, {.targetSchema = database.name(), .replaceExisting = true});
    ASSERT_EQ(undone.status, succeeded) << undone.message.value_or("");
    EXPECT_EQ(word(), "newer");
    EXPECT_THAT(database.rows("SELECT n FROM other"), ElementsAre("6"));
}

TEST_F(Restore, SavedProgressKeepsTheOptionsOfItsLoad)
{
    test::TestDatabase copy;
    options = {.targetSchema = copy.name(), .excludeTables = {SQL::qualified(database.name(), "t")}};
    const QString progress = RestoreEngine::progressFile(dump, profile, options);
    const test::FakeShell failing(R"(printf '{"done": "start"}\n' > )" + progress + "; exit 1");
    EXPECT_THAT(run().message, Optional(Has("Progress was saved")));

    EXPECT_TRUE(RestoreEngine::canResume(dump, profile, options));
    EXPECT_THAT(RestoreEngine::savedProgress(dump, profile).keys(), ElementsAre(copy.name()));
    EXPECT_EQ(RestoreEngine::savedProgress(dump, profile).value(copy.name()), options);

    // Progress of a load that wrote other tables is no place to carry on from.
    RestoreOptions other = options;
    other.excludeTables.clear();
    EXPECT_FALSE(RestoreEngine::canResume(dump, profile, other));
    ConnectionProfile elsewhere = profile;
    elsewhere.port += 1;
    EXPECT_TRUE(RestoreEngine::savedProgress(dump, elsewhere).isEmpty());
}

TEST_F(Restore, NotesTheGrantsThatTheServerRefused)
{
    const test::FakeShell shell(R"("$TOVRA_MYSQLSH" "$@"; status=$?
echo "WARNING: Access denied for user (1044) while executing: GRANT SELECT ON \`shop\`.* TO 'clerk'@'%'"
exit $status)");
    options.targetSchema = test::uniqueName("copy");
    options.loadUsers = true;
    const RunRecord record = run();
    EXPECT_EQ(record.status, succeeded);
    EXPECT_THAT(record.message, Optional(Has("refused 1 account statement")));
    EXPECT_THAT(record.message, Optional(Has("GRANT SELECT ON `shop`.* TO 'clerk'@'%'")));
    database.run("DROP DATABASE " + SQL::ident(options.targetSchema));
}

TEST_F(Restore, PreflightBlocksATargetThatCannotBeWritten)
{
    profile.readOnly = true;
    EXPECT_THAT(findings(), Contains("Read-only connection"));
    profile.readOnly = false;

    const test::PrivateServer server({"--read-only=1"});
    profile = server.profile();
    const auto checks = Preflight::restore(DumpInspector::inspect(dump.path), profile, options);
    EXPECT_THAT(findings(), Contains("Server is read-only"));
    EXPECT_THAT(findings(), Contains(Has("Connected to MariaDB")));
    EXPECT_TRUE(std::ranges::any_of(checks, [](const PreflightCheck &check) {
        return check.title == "Server is read-only" && check.level == PreflightCheck::Level::blocker;
    }));
}

TEST_F(ReplacingRestore, AnInterruptedReplaceIsFinishedWithoutASecondSafetyBackup)
{
    dumpWithBigTable("REPEAT('x', 100)");
    const DumpInfo info = DumpInspector::inspect(dump.path);
    options = planInto(info, database.client(), database.name(), RestoreConflict::replace, options.safetyBackupFolder);

    RunRecord record;
    {
        const test::ScopedVariable hold("TOVRA_STANDIN_HOLD_AFTER", "1");
        bool dropped = false;
        record = runAndStopWhen([&](const ShellProgress &progress) {
            dropped |= progress.phase.startsWith("Dropping");
            return dropped && progress.fraction > 0;
        });
    }
    EXPECT_EQ(record.status, cancelled);
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM t"), "0");
    const QString backedUp = "Previous data was backed up to " + safetyDump().path + " before replacing.";
    EXPECT_EQ(record.message, "Stopped. Progress was saved — resume any time. " + backedUp);
    EXPECT_EQ(RestoreEngine::savedProgress(dump, profile).value(database.name()).safetyBackupFolder, safetyDump().path);

    // The screen's next plan finishes that load, and names the backup of what was there before.
    const TargetSchemas schemas = RestorePlanner::schemas(database.client());
    const RestoreRequest request{.dump = &info,
                                 .schemas = &schemas,
                                 .choices = {.mode = RestoreTargetMode::existing,
                                             .existingName = database.name(),
                                             .conflict = RestoreConflict::replace},
                                 .safetyFolder = options.safetyBackupFolder,
                                 .savedProgress = [&](const QString &target) -> std::optional<RestoreOptions> {
                                     return RestoreEngine::savedProgress(dump, profile).value(target);
                                 }};
    const RestorePlan plan = RestorePlan::make(request);
    EXPECT_TRUE(plan.resumes);
    EXPECT_FALSE(plan.destructive);
    EXPECT_THAT(plan.summary, Has(safetyDump().path));

    options = plan.options;
    record = run();
    ASSERT_EQ(record.status, succeeded) << record.message.value_or("");
    EXPECT_EQ(record.message, backedUp);
    EXPECT_EQ(word(), "dumped");
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM big"), "3000");
    const QDir safety(request.safetyFolder);
    EXPECT_EQ(BackupCatalog::dumps(safety.filePath(test::entries(safety.path()).value(0))).size(), 1u);
}

TEST_F(ReplacingRestore, AReplaceThatReachesFartherThanAnInterruptedOneBacksUpWhatThatOneLeftAlone)
{
    test::TestDatabase other("CREATE TABLE t (word TEXT); INSERT INTO t VALUES ('dumped')");
    database.run("UPDATE t SET word = 'dumped'; CREATE TABLE big (n INT PRIMARY KEY, filler TEXT);"
                 "INSERT INTO big SELECT seq, REPEAT('x', 100) FROM seq_1_to_3000");
    BackupJob job = test::backupJob(database, folder.path());
    job.scope = {BackupScope::Schemas{{database.name(), other.name()}}};
    dump = {BackupEngine::run(job, profile, false).path};
    database.run("UPDATE t SET word = 'current'");
    other.run("UPDATE t SET word = 'mine'");

    // A replace of the first database alone is stopped part-way.
    options.includeSchemas = {database.name()};
    {
        const test::ScopedVariable hold("TOVRA_STANDIN_HOLD_AFTER", "1");
        bool dropped = false;
        ASSERT_EQ(runAndStopWhen([&](const ShellProgress &progress) {
                      dropped |= progress.phase.startsWith("Dropping");
                      return dropped && progress.fraction > 0;
                  }).status,
                  RunRecord::Status::cancelled);
    }
    // Starting over with both, the second one's data is backed up first.
    options = {.startOver = true, .replaceExisting = true, .safetyBackupFolder = options.safetyBackupFolder};
    const RunRecord record = run();
    ASSERT_EQ(record.status, RunRecord::Status::succeeded) << record.message.value_or("");
    static const QRegularExpression backedUp("backed up to (.+) before replacing");
    const QString safety = backedUp.match(record.message.value_or("")).captured(1);
    EXPECT_THAT(DumpInspector::inspect(safety).schemas, Contains(other.name()));
    EXPECT_EQ(other.value("SELECT word FROM t"), "dumped");
}
