#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/ConnectionDraft.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/JobEditorState.h"
#include "TovraCore/AI/AIClient.h"
#include "TovraCore/Backup/LegacyMigration.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Keychain.h"
#include "tests/support/Paths.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/Test.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusVirtualObject>
#include <QElapsedTimer>

using namespace tovra;
using namespace tovra::test;

TEST(LockedKeyring, TheWindowsLoginsFailBeforeTheServerSeesThemAndSaySo)
{
    // A process of its own, whose keyring calls all go to a keyring that the others don't share.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PrivateKeyring keyring;
    const ConnectionProfile profile{.name = "Locked",
                                    .port = sandboxVariable("TOVRA_TEST_PORT").toInt(),
                                    .user = sandboxVariable("TOVRA_TEST_USER")};
    keyring.store(Keychain::mysqlService, uuidText(profile.id), sandboxVariable("TOVRA_TEST_PASSWORD"));
    keyring.lock();
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
            ConnectionSession session(profile);
            session.connectToServer();
            const bool failed = eventually([&] { return session.state() == ConnectionSession::State::failed; });
            // The connection editor's test, and its copy of a profile.
            std::cerr << session.failure().toStdString() << '\n'
                      << errorOf([&] { ConnectionDraft{profile}.test({}); }).toStdString() << '\n'
                      << errorOf([&] { ConnectionDraft{profile}.withStoredSecrets(); }).toStdString();
            _exit(failed ? 0 : 1);
        },
        testing::ExitedWithCode(0),
        R"(^(The password could not be read from the keyring \(the keyring is locked\)\.
){2}The password could not be read from the keyring \(the keyring is locked\)\.$)");
}

TEST(LockedKeyring, AnAIKeyThatIsLockedAwayIsNotTakenForAMissingOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PrivateKeyring keyring;
    keyring.store(AIKeys::keychainService, rawValue(AIProvider::anthropic), "sk-kept");
    keyring.lock();
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
            // The settings' look-up, and a question to the assistant, which must not go out without its key.
            std::cerr << errorOf([] { AIKeys::key(AIProvider::anthropic); }).toStdString() << '\n'
                      << errorOf([] {
                             AIClient::stream({.provider = AIProvider::anthropic}, {}, {{.text = "hi"}},
                                              [](const QString &) {}, {});
                         }).toStdString();
            _exit(AIKeys::key(AIProvider::openai) ? 1 : 0);
        },
        testing::ExitedWithCode(0),
        R"(^(The API key could not be read from the keyring \(the keyring is locked\)\.
?){2}$)");
}

TEST(LockedKeyring, ABucketsSecretLockedAwayStillCountsAsKept)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PrivateKeyring keyring;
    const CloudTarget bucket{
        .provider = CloudTarget::Provider::custom, .bucket = "b", .endpoint = "http://127.0.0.1:1", .accessKeyID = "k"};
    keyring.store(CloudTarget::keychainService, uuidText(bucket.id), "s3cret");
    keyring.lock();
    const BackupJob unsaved{.name = "To the bucket", .cloud = bucket};
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
            AppModel model;
            const BackupJob job = model.save(unsaved);
            // The job editor of a saved job: its secret isn't asked for again, and the job can be saved.
            JobEditorState editor(model, job);
            const bool kept = eventually([&] { return editor.hasStoredSecret(); });
            // As the connection editor asks of its password and SSH secret.
            const bool found = Keychain::isStored(CloudTarget::keychainService, uuidText(bucket.id))
                               && !Keychain::isStored(Keychain::mysqlService, uuidText(bucket.id));
            _exit(kept && editor.cloudReady() && found ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace {

/// Takes every call and never answers, as a keyring does while its question to unlock waits for the user.
class SilentKeyring : public QDBusVirtualObject
{
public:
    explicit SilentKeyring(const QString &busAddress)
        : m_bus(QDBusConnection::connectToBus(busAddress, "silent keyring"))
    {
        if (!m_bus.registerService("org.freedesktop.secrets")
            || !m_bus.registerVirtualObject("/", this, QDBusConnection::SubPath))
            throw Error("The silent keyring didn't start: " + m_bus.lastError().message());
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++m_calls;
        return true;
    }

    int calls() const { return m_calls; }

private:
    QDBusConnection m_bus;
    std::atomic<int> m_calls = 0;
};

/// A session bus of its own, where a SilentKeyring can take the keyring's name.
class PrivateBus
{
public:
    PrivateBus()
    {
        Files::writeAtomically(m_folder.filePath("bus.conf"),
                               "<busconfig><type>session</type><listen>" + address().toUtf8()
                                   + "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                                     "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>");
        m_daemon.emplace(Command{"dbus-daemon", {"--nofork", "--config-file=" + m_folder.filePath("bus.conf")}});
        if (!eventually([&] { return QFile::exists(m_folder.filePath("bus")); }))
            throw Error("The private session bus didn't start.");
    }

    QString address() const { return "unix:path=" + m_folder.filePath("bus"); }

private:
    QTemporaryDir m_folder;
    std::optional<ChildProcess> m_daemon;
};

/// Runs `body` in a process of its own whose keyring never answers, and expects it to hold and to print `output`.
void expectWithSilentKeyring(const std::function<bool(const SilentKeyring &)> &body, const char *output)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PrivateBus bus;
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
            const SilentKeyring silent(bus.address());
            _exit(body(silent) ? 0 : 1);
        },
        testing::ExitedWithCode(0), output);
}

} // namespace

/// A keyring that asks to be unlocked while Tovra quits holds the quit only a few seconds. The secret it didn't store
/// isn't lost without a word: the next start names it.
TEST(LockedKeyring, AQuitWaitsOnlyAWhileForAKeyringToBeUnlockedAndTheNextStartSaysWhatItLacks)
{
    expectWithSilentKeyring(
        [](const SilentKeyring &) {
            std::optional<AppModel> model(std::in_place);
            model->save(ConnectionProfile{.name = "Production"}, QString("s3cret"));
            QElapsedTimer quitting;
            quitting.start();
            model->shutDown();
            const qint64 waited = quitting.elapsed();
            model.emplace();
            std::cerr << model->toast().value_or(AppModel::Toast()).message.toStdString();
            return waited < 8000;
        },
        "^Tovra quit while the keyring waited to be unlocked, so it may not have kept the password of “Production”. "
        "Enter it again.$");
}

/// The backup job editor's secret goes to the keyring as every other does: a quit waits for it, and the next start
/// names it when the keyring kept waiting to be unlocked.
TEST(LockedKeyring, AQuitWaitsForTheJobEditorsSecretAsForTheOthers)
{
    expectWithSilentKeyring(
        [](const SilentKeyring &) {
            std::optional<AppModel> model(std::in_place);
            {
                JobEditorState editor(*model, {.name = "To the bucket"});
                editor.setToCloud(true);
                editor.editCloud([](CloudTarget &cloud) {
                    cloud = {.provider = CloudTarget::Provider::custom,
                             .bucket = "b",
                             .endpoint = "http://127.0.0.1:1",
                             .accessKeyID = "k"};
                });
                editor.setSecret("s3cret");
                editor.save();
                model->shutDown();
            }
            model.emplace();
            std::cerr << model->toast().value_or(AppModel::Toast()).message.toStdString();
            return true;
        },
        "^Tovra quit while the keyring waited to be unlocked, so it may not have kept a bucket's secret key. Enter "
        "it again.$");
}

/// The old data's takeover before the window opens touches files only: the keyring's part goes to its queue, and a
/// keyring that asks to be unlocked holds neither the start nor the quit.
TEST(LockedKeyring, TheTakeoverOfOldSecretsHoldsNeitherTheStartNorTheQuit)
{
    expectWithSilentKeyring(
        [](const SilentKeyring &silent) {
            const bool started = LegacyMigration::runIfNeeded("/bin/true").has_value();
            std::cerr << "keyring calls before the window: " << silent.calls() << '\n';
            AppModel model;
            model.takeOverOldSecrets();
            const bool asked = eventually([&] { return silent.calls() > 0; });
            QElapsedTimer quitting;
            quitting.start();
            model.shutDown();
            return started && asked && quitting.elapsed() < 8000;
        },
        "^keyring calls before the window: 0\n$");
}

/// An old secret in a keyring that is locked for now is neither copied nor left behind for good: the next start
/// tries again.
TEST(LockedKeyring, AnOldSecretLockedAwayIsTakenOverAtALaterStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const PrivateKeyring keyring;
    keyring.store("app.dorv.mysql", uuidText(QUuid::createUuid()), "old");
    keyring.lock();
    EXPECT_EXIT(
        {
            qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress().toUtf8());
            const bool none = LegacyMigration::copySecretsIfNeeded() == 0;
            _exit(none && LegacyMigration::copySecretsIfNeeded() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
