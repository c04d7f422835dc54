#include "TovraCore/Platform/Keychain.h"

#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"

using namespace tovra;

namespace {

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
