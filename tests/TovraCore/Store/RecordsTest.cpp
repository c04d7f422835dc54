#include "TovraCore/Store/ConnectionProject.h"
#include "TovraCore/Store/RestoreOptions.h"
#include "TovraCore/Store/Stores.h"
#include "tests/support/Test.h"

using namespace tovra;

namespace {

const QByteArray someID = "0A1B2C3D-0000-4000-8000-00000000ABCD";

QJsonValue parsed(QByteArray text)
{
    return JSON::parse(text.replace("$ID", someID));
}

template <class Record>
Record decoded(const QByteArray &text)
{
    return JSON::decode<Record>(parsed(text));
}

/// Reads the record, takes it through a file, and expects the very same JSON there.
template <class Record>
void expectRoundTrip(const QByteArray &text)
{
    const JSONFile<Record> file(TovraPaths::child("records.json"));
    QFile::remove(file.path());
    file.save({decoded<Record>(text)});
    EXPECT_EQ(JSON::parse(Files::read(file.path()))[0].toObject(), parsed(text).toObject());
    EXPECT_EQ(file.load(), std::vector{decoded<Record>(text)});
}

} // namespace

TEST(Records, SurviveARoundTripInTheirExactForm)
{
    expectRoundTrip<ConnectionProfile>(R"({"id": "$ID", "name": "Prod ☃", "host": "::1", "port": 3307, "user": "app",
        "defaultSchema": "shop", "tls": "verifyIdentity", "colorTag": "teal", "environment": "staging",
        "location": "online", "safeMode": false, "enabled": false, "readOnly": true, "projectID": "$ID",
        "ssh": {"enabled": true, "host": "jump", "port": 2222, "user": "me", "auth": "key", "keyPath": "~/k"}})");
    expectRoundTrip<ConnectionProject>(R"({"id": "$ID", "name": "Shop", "color": "pink"})");
    expectRoundTrip<RunRecord>(R"({"id": "$ID", "kind": "import", "connectionID": "$ID", "title": "t", "path": "/p",
        "startedAt": "2024-05-01T10:20:30Z", "status": "running", "scheduled": false})");
    expectRoundTrip<RunRecord>(R"({"id": "$ID", "kind": "backup", "jobID": "$ID", "connectionID": "$ID", "title": "t",
        "path": "/p", "startedAt": "2024-05-01T10:20:30.250Z", "finishedAt": "2024-05-01T10:22:00.001Z", "status": "failed",
        "bytes": 9007199254740993, "message": "", "scheduled": true})");
    expectRoundTrip<BackupJob>(R"({"id": "$ID", "name": "Nightly", "connectionID": "$ID", "destination": "/b",
        "scope": {"tables": {"schema": "shop", "tables": ["orders"]}}, "enabled": false, "retention": {"keepLast": 2},
        "schedule": {"weekly": {"weekday": 1, "hour": 2, "minute": 30}},
        "options": {"threads": 3, "compression": "gzip", "compressionLevel": 6, "bytesPerChunk": "", "consistent": false,
            "skipConsistencyChecks": true, "includeUsers": false, "includeRoutines": false, "includeEvents": false,
            "includeTriggers": false, "checksum": false, "maxRate": "50M", "excludeTables": ["a.b"]},
        "cloud": {"id": "$ID", "provider": "r2", "bucket": "b", "prefix": "p", "region": "r", "endpoint": "https://e",
            "accessKeyID": "k"}})");
    expectRoundTrip<RestoreOptions>(R"({"threads": 2, "targetSchema": "copy", "deferIndexes": "fulltext",
        "analyzeTables": false, "skipBinlog": false, "ignoreVersion": true, "ignoreExistingObjects": true,
        "loadUsers": true, "startOver": true, "includeSchemas": ["a"], "replaceExisting": true,
        "safetyBackupFolder": "/s", "excludeTables": ["`a`.`t`"]})");
    for (const char *scope : {R"({"instance": {}})", R"({"schemas": {"_0": ["a", "b"]}})"})
        expectRoundTrip<BackupScope>(scope);
    for (const char *schedule :
         {R"({"manual": {}})", R"({"everyHours": {"_0": 6}})", R"({"daily": {"hour": 2, "minute": 5}})"})
        expectRoundTrip<Schedule>(schedule);
}

TEST(Records, OlderProfilesGetDefaultsAndAnEnvironmentFromTheirColour)
{
    const QUuid id = QUuid::fromString(someID);
    EXPECT_EQ(decoded<ConnectionProfile>(R"({"id": ")" + someID.toLower() + R"(", "port": null, "unknown": 1})"),
              ConnectionProfile{.id = id});
    EXPECT_EQ(decoded<ConnectionProfile>(R"({"id": "$ID", "colorTag": "red"})"),
              (ConnectionProfile{.id = id, .environment = ConnectionEnvironment::production}));
    EXPECT_EQ(decoded<ConnectionProfile>(R"({"id": "$ID", "colorTag": "teal"})"), ConnectionProfile{.id = id});
    EXPECT_EQ(decoded<DumpOptions>(R"({"threads": 8, "maxRate": null})"), DumpOptions{.threads = 8});
}

TEST(Records, RefuseWhatTheyCannotReadFaithfully)
{
    for (const char *profile : {"{}", R"({"id": "{$ID}"})", R"({"id": "$ID", "port": "3306"})",
                                R"({"id": "$ID", "port": 1.5})", R"({"id": "$ID", "port": 4294970602})",
                                R"({"id": "$ID", "colorTag": "Red"})", R"({"id": "$ID", "ssh": {"auth": "KEY"}})"})
        EXPECT_THROW(decoded<ConnectionProfile>(profile), JSON::DecodingError) << profile;
    for (const char *schedule :
         {"{}", R"({"manual": {}, "daily": {"hour": 2, "minute": 0}})", R"({"daily": {"hour": 2}})"})
        EXPECT_THROW(decoded<Schedule>(schedule), JSON::DecodingError) << schedule;
}

TEST(ConnectionProfile, TellsLocalHostsAndEscapesItsShellAddress)
{
    for (const char *host : {"LocalHost", "::1", "nas.LOCAL", "127.0.0.5", "10.1.2.3", "192.168.0.10", "172.31.0.1"})
        EXPECT_FALSE(ConnectionProfile{.host = host}.isOnline()) << host;
    for (const char *host : {"100.64.0.1", "172.15.0.1", "172.32.0.1", "172.", "", "db"})
        EXPECT_TRUE(ConnectionProfile{.host = host}.isOnline()) << host;
    EXPECT_TRUE((ConnectionProfile{.ssh = {.enabled = true, .host = "jump"}}.isOnline()));
    EXPECT_EQ(ConnectionProfile{.user = "ops@corp:é+"}.shellURI("::1", 3307),
              "mysql://ops%40corp%3A%C3%A9+@[::1]:3307");
}

TEST(ConnectionProject, ProfilesOfAMissingProjectStayVisible)
{
    const ConnectionProject empty, used;
    const ConnectionProfile filed{.projectID = used.id}, orphan{.projectID = QUuid::createUuid()};
    using Groups = std::vector<ConnectionProject::Group>;

    EXPECT_EQ(ConnectionProject::grouped({orphan, filed}, {empty, used}),
              (Groups{{empty, {}}, {used, {filed}}, {{}, {orphan}}}));
    EXPECT_EQ(ConnectionProject::grouped({filed}, {used}), (Groups{{used, {filed}}}));
    EXPECT_EQ(ConnectionProject::grouped({}, {}), Groups(1));
}

TEST(BackupJob, ANameCannotLeadOutOfTheDestination)
{
    const std::pair<QString, QString> cases[] = {{"Prod DB (Nightly)", "/b/prod-db-nightly"},
                                                 {"Données 2024", "/b/données-2024"},
                                                 {"../../etc", "/b/etc"},
                                                 {"..", "/b/" + someID.toLower()}};
    for (const auto &[name, folder] : cases)
        EXPECT_EQ((BackupJob{.id = QUuid::fromString(someID), .name = name, .destination = "/b"}.destinationLabel()),
                  folder);
    EXPECT_EQ(
        (BackupJob{.name = "Shop", .cloud = CloudTarget{.bucket = "b", .prefix = "/mysql//prod/"}}.destinationLabel()),
        "s3://b/mysql/prod/shop");
}

TEST(BackupJob, ALongNameBecomesAFolderNameWithinTheLimitThatKeepsWholeCharactersAndStaysApart)
{
    const QString accented = QString("e\u0301").repeated(100); // each letter carries its accent as a second code point
    const QString syllables = QString("\u1100\u1161\u11A8").repeated(40); // each syllable of three jamo, nine bytes
    for (const QString &stem : {QString(300, 'a'), QString(130, u'é'), accented, syllables}) {
        const QString slug = BackupJob{.name = stem + "1"}.slug();
        EXPECT_LE(slug.toUtf8().size(), 255) << stem;
        EXPECT_GT(slug.toUtf8().size(), 200) << "needlessly short: " << slug;
        const QString kept = slug.section('-', 0, -2);
        EXPECT_TRUE(stem.startsWith(kept)) << slug;
        // Cut between characters: no accent without its letter, no part of a syllable.
        EXPECT_EQ(kept.size() % (stem == accented ? 2 : stem == syllables ? 3 : 1), 0) << slug;
        EXPECT_NE(slug, BackupJob{.name = stem + "2"}.slug());
        EXPECT_EQ(slug, BackupJob{.name = stem + "1"}.slug()) << "the same name must keep its folder";
    }
    EXPECT_EQ(BackupJob{.name = QString(255, 'a')}.slug(), QString(255, 'a')) << "a name that fits stays as it is";
}

TEST(CloudTarget, AddressesTheBucketByHostOnlyAtAmazon)
{
    using enum CloudTarget::Provider;
    EXPECT_EQ(CloudTarget{.bucket = "b"}.baseURL(), QUrl("https://b.s3.us-east-1.amazonaws.com"));
    EXPECT_EQ((CloudTarget{.provider = custom, .bucket = "b", .endpoint = "http://h:9000/"}.baseURL()),
              QUrl("http://h:9000/b"));
    EXPECT_EQ(CloudTarget{.bucket = "evil.example/"}.baseURL(), std::nullopt);
    EXPECT_EQ((CloudTarget{.provider = r2, .bucket = "b"}.baseURL()), std::nullopt);
}

TEST(Schedule, FindsTheNextRunAcrossWeeksAndClockChanges)
{
    const struct
    {
        Schedule schedule;
        const char *after, *next, *summary;
    } cases[] = {
        {{Schedule::Daily{2, 30}}, "2024-01-10T02:30:00+01:00", "2024-01-11T02:30:00+01:00", "Daily at 02:30"},
        {{Schedule::Daily{2, 30}}, "2024-03-31T00:00:00+01:00", "2024-03-31T03:00:00+02:00", "Daily at 02:30"},
        {{Schedule::Daily{2, 30}}, "2024-10-27T00:00:00+02:00", "2024-10-27T02:30:00+02:00", "Daily at 02:30"},
        {{Schedule::Daily{4, 0}}, "2024-10-27T00:00:00+02:00", "2024-10-27T04:00:00+01:00", "Daily at 04:00"},
        {{Schedule::Weekly{1, 9, 0}}, "2024-01-08T10:00:00+01:00", "2024-01-14T09:00:00+01:00", "Sundays at 09:00"},
        {{Schedule::Weekly{7, 9, 0}}, "2024-01-08T10:00:00+01:00", "2024-01-13T09:00:00+01:00", "Saturdays at 09:00"},
        {{Schedule::EveryHours{6}}, "2024-01-08T10:17:42+01:00", "2024-01-08T16:17:42+01:00", "Every 6 hours"},
    };
    for (const auto &[schedule, after, next, summary] : cases) {
        const auto run = schedule.nextRun(QDateTime::fromString(after, Qt::ISODate), QTimeZone("Europe/Berlin"));
        EXPECT_EQ(run.value_or(QDateTime()).toString(Qt::ISODate), next);
        EXPECT_EQ(schedule.summary(), summary);
    }
    EXPECT_EQ((Schedule{Schedule::Daily{25, 0}}.nextRun(QDateTime::currentDateTime())), std::nullopt);
}
