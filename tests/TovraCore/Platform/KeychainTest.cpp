#include "TovraCore/Platform/Keychain.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"

#include <latch>
#include <thread>

// GLib uses this word as a field name.
#undef signals
#include <libsecret/secret.h>

using namespace tovra;

namespace {

const SecretSchema schema = {
    "org.freedesktop.Secret.Generic",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}},
};

class KeychainTest : public testing::Test
{
protected:
    // Outside the sandbox this would be the user's own keyring.
    void SetUp() override { test::sandboxVariable("TOVRA_TEST_PORT"); }

    QByteArray secretTool(const QStringList &verb, const QString &account, const QByteArray &input = {}) const
    {
        return runProcess({"secret-tool", verb + QStringList{"service", service, "account", account}, {}, input})
            .output;
    }

    const QString service = "test." + uuidText(QUuid::createUuid());
};

} // namespace

TEST_F(KeychainTest, SecretsPassBetweenProcesses)
{
    Keychain::setPassword("first", service, "ours");
    Keychain::setPassword("pä$$ 'word", service, "ours");
    EXPECT_EQ(secretTool({"lookup"}, "ours"), "pä$$ 'word");

    EXPECT_EQ(Keychain::password(service, "theirs"), std::nullopt);
    secretTool({"store", "--label=x"}, "theirs", "from outside");
    EXPECT_EQ(Keychain::password(service, "theirs"), "from outside");

    Keychain::setPassword("replaced", service, "theirs");
    EXPECT_EQ(secretTool({"lookup"}, "theirs"), "replaced");
    EXPECT_THAT(Keychain::accounts(service), testing::UnorderedElementsAre("ours", "theirs"));

    Keychain::setPassword("", service, "ours");
    EXPECT_EQ(Keychain::password(service, "ours"), std::nullopt);
    EXPECT_EQ(secretTool({"lookup"}, "ours"), "");
}

/// Writes wait their turn on a queue while each newer secret is staged at once: a write that comes late stores what
/// it was given and leaves the newest staged secret the one this process reads.
TEST_F(KeychainTest, AWriteThatWaitedItsTurnLeavesTheNewerStagedSecret)
{
    for (const QString &older : {QString("older"), QString()}) {
        Keychain::stagePassword(older, service, "queued");
        Keychain::stagePassword("newer", service, "queued");
        Keychain::writePassword(older, service, "queued");
        EXPECT_EQ(Keychain::password(service, "queued"), "newer") << older;
        EXPECT_EQ(secretTool({"lookup"}, "queued"), older.toUtf8());
        Keychain::writePassword("newer", service, "queued");
        EXPECT_EQ(secretTool({"lookup"}, "queued"), "newer");
    }
    Keychain::setPassword("", service, "queued");
}

/// A bus holds at most so many calls awaiting an answer, 128 unless told otherwise, and a search that asked for every
/// item at once came back empty beyond that. The items are kept in memory only, which stores them quicker.
TEST_F(KeychainTest, ListsEveryAccountOfAServiceWithManySecrets)
{
    const QByteArray name = service.toUtf8();
    QStringList stored;
    for (const int count : {250, 1000}) {
        while (stored.size() < count) {
            stored << "account " + QString::number(stored.size());
            ASSERT_TRUE(secret_password_store_sync(&schema, SECRET_COLLECTION_SESSION, "x", "secret", nullptr, nullptr,
                                                   "service", name.data(), "account", qUtf8Printable(stored.back()),
                                                   nullptr));
        }
        EXPECT_THAT(Keychain::accounts(service), testing::UnorderedElementsAreArray(stored)) << count;
    }
    for (const QString &account : stored)
        Keychain::remove(service, account);
    EXPECT_THAT(Keychain::accounts(service), testing::IsEmpty());
}

TEST_F(KeychainTest, KeptItemsGoBackAsTheyStoodBeforeTheFirstChange)
{
    secretTool({"store", "--label=x"}, "changed", "before");
    secretTool({"store", "--label=x"}, "removed", "kept");
    Keychain::setPassword("unnoted", service, "earlier");
    Keychain::keepItems();
    Keychain::setPassword("new", service, "created");
    Keychain::setPassword("one", service, "changed");
    Keychain::setPassword("two", service, "changed");
    Keychain::remove(service, "removed");
    Keychain::setPassword("again", service, "removed");
    Keychain::putItemsBack(std::chrono::seconds(5));
    EXPECT_EQ(secretTool({"lookup"}, "created"), "");
    EXPECT_EQ(secretTool({"lookup"}, "changed"), "before");
    EXPECT_EQ(secretTool({"lookup"}, "removed"), "kept");
    EXPECT_EQ(secretTool({"lookup"}, "earlier"), "unnoted") << "changed before anything was kept";
    EXPECT_EQ(Keychain::password(service, "created"), std::nullopt);

    // Once put back, changes are not noted any more.
    Keychain::setPassword("later", service, "created");
    Keychain::putItemsBack(std::chrono::seconds(5));
    EXPECT_EQ(secretTool({"lookup"}, "created"), "later");
}

/// A call that waits for the keyring, as one waiting to be unlocked does, holds the others back: reads wait for it,
/// and putting back at the end gives up after a while, naming what stays, rather than wait for as long as it waits.
TEST_F(KeychainTest, ExclusiveWorkHoldsReadsBackAndPuttingBackGivesUpOnIt)
{
    secretTool({"store", "--label=x"}, "changed", "before");
    Keychain::keepItems();
    Keychain::setPassword("during", service, "changed");
    std::latch held(1), release(1);
    std::optional<QString> read;
    std::jthread reader;
    std::jthread busy([&] {
        Keychain::exclusively([&] {
            held.count_down();
            release.wait();
            Keychain::setPassword("made meanwhile", service, "later");
        });
    });
    held.wait();
    reader = std::jthread([&] { read = Keychain::readPassword(service, "later"); });
    EXPECT_EQ(test::errorOf([] { Keychain::putItemsBack(std::chrono::milliseconds(200)); }),
              "The keyring didn't answer, so these stay as this run left them: " + service + " changed.");
    EXPECT_EQ(secretTool({"lookup"}, "changed"), "during");
    release.count_down();
    busy.join();
    reader.join();
    EXPECT_EQ(read, "made meanwhile");
    Keychain::remove(service, "changed");
    Keychain::remove(service, "later");
}

TEST_F(KeychainTest, WithoutAServiceAWriteFailsVisiblyAndLastsForTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
            std::cerr << test::errorOf([&] { Keychain::setPassword("kept", service, "a"); });
            _exit(Keychain::password(service, "a") == "kept" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "Keyring error");
}
