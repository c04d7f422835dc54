#include "TovraCore/Backup/S3Client.h"

#include "TovraCore/Platform/Keychain.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/Test.h"
#include "tests/support/TestBucket.h"

using namespace tovra;
using namespace testing;
using test::Has;

TEST(S3Client, AwkwardKeysAreSignedListedReadAndDeleted)
{
    test::TestBucket bucket;
    const S3Client client(bucket.target());
    const QString prefix = "a b+c&d=é/";
    QStringList names{"100%25", "<&>", "?#", "~'()*!", "😀", "sub/deep"};
    for (int i = 0; i < 14; ++i)
        names << QString::number(i);
    for (const QString &name : names)
        bucket.put(prefix + name, name.toUtf8());
    bucket.put("other", "x");

    client.check();
    for (const QString &name : names.first(6))
        EXPECT_EQ(client.get(prefix + name), name.toUtf8());
    EXPECT_TRUE(client.exists(prefix + "?#"));
    EXPECT_FALSE(client.exists(prefix + "?"));

    const S3Listing folded = client.list(prefix, "/");
    EXPECT_THAT(folded.objects, AllOf(SizeIs(19), Contains(S3Object{prefix + "<&>", 3})));
    EXPECT_THAT(folded.prefixes, ElementsAre(prefix + "sub/"));

    EXPECT_EQ(client.deleteAll(prefix), 20);
    for (const char *everything : {"", "/"})
        EXPECT_THROW(client.deleteAll(everything), TovraError);
    EXPECT_THAT(bucket.keys(), ElementsAre("other"));
}

TEST(S3Client, SaysWhatIsWrongNamingTheBucketAndItsEndpoint)
{
    const test::TestBucket bucket;
    CloudTarget target = bucket.target();
    const QString endpoint = target.endpoint;
    const auto checked = [&](const std::optional<QString> &secret) {
        return test::errorOf([&] { S3Client(target, secret).check(); });
    };
    EXPECT_EQ(checked("wrong"), "The bucket “backups” at " + endpoint + " said 403: SignatureDoesNotMatch");
    EXPECT_THROW(S3Client(target, "wrong").exists("key"), S3Client::S3Error);
    EXPECT_THAT(checked(""), Has("secret key is missing"));
    target.bucket = "another";
    EXPECT_EQ(checked(std::nullopt), "The bucket “another” at " + endpoint + " said 404: NoSuchBucket");

    // Nothing listens there: the message must not read like the database server's.
    target.endpoint = "http://user:pass@127.0.0.1:1/some/path";
    const QString unreachable = checked(std::nullopt);
    EXPECT_THAT(unreachable.toStdString(),
                StartsWith("The bucket “another” at http://127.0.0.1:1 couldn't be reached: "));
    EXPECT_THAT(unreachable, Not(Has("pass")));
    EXPECT_THROW(S3Client(target).list("x"), HTTP::TransportError);

    target.endpoint.clear();
    EXPECT_THAT(checked(std::nullopt), Has("isn't fully set up"));

    EXPECT_EQ(S3Client::S3Error(400, "<Code>A</Code><Message>B</Message>").message(), "Cloud storage said 400: B");
    EXPECT_EQ(S3Client::S3Error(502, QString(300, 'x')).message(), "Cloud storage said 502: " + QString(200, 'x'));
}

TEST(S3Client, ALockedSecretKeyStopsEveryWayToTheBucketAndIsNamed)
{
    // A process of its own, whose keyring calls all go to a keyring that the others don't share.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const test::PrivateKeyring keyring;
    const CloudTarget target{.provider = CloudTarget::Provider::custom,
                             .bucket = "backups",
                             .endpoint = "http://127.0.0.1:1",
                             .accessKeyID = "key"};
    keyring.store(CloudTarget::keychainService, uuidText(target.id), "secret");
    keyring.lock();
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
            // Our own requests, and the environment of MySQL Shell's dumps and loads.
            std::cerr << test::errorOf([&] { S3Client(target).check(); }).toStdString() << '\n'
                      << test::errorOf([&] { target.shellEnvironment(); }).toStdString();
            _exit(0);
        },
        testing::ExitedWithCode(0),
        R"(^(The cloud secret key could not be read from the keyring \(the keyring is locked\)\.
?){2}$)");
}

TEST(ListParser, SkipsWhatRealServicesAdd)
{
    const ListParser::Page page = ListParser::parse(R"(<?xml version="1.0" encoding="UTF-8"?>
        <ListBucketResult xmlns="urn:s3"><Prefix>a/</Prefix><NextContinuationToken>t</NextContinuationToken>
        <IsTruncated>false</IsTruncated>
        <Contents><Key>a/ b</Key><Owner><ID>1</ID></Owner><Size>7</Size></Contents><Contents><Key>a/cu)");
    EXPECT_THAT(page.listing.objects, ElementsAre(S3Object{"a/ b", 7}));
    EXPECT_THAT(page.listing.prefixes, IsEmpty());
    EXPECT_EQ(page.nextToken, std::nullopt);
}
