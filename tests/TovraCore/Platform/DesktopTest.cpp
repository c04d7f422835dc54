#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/DesktopAppearance.h"
#include "TovraCore/Platform/FileManager.h"
#include "TovraCore/Platform/Notifier.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <sys/file.h>

using namespace tovra;
using namespace testing;

namespace {

/// Holds the sandbox's notification service for one test at a time: the tests of other programs run beside this one
/// on the same bus, and two owners of the name would take each other's calls.
class NotificationsTurn
{
public:
    NotificationsTurn() : m_file(QDir::temp().filePath("tovra-notifications.lock"))
    {
        test::sandboxVariable("TOVRA_TEST_PORT");
        if (!m_file.open(QIODevice::ReadWrite) || ::flock(m_file.handle(), LOCK_EX) != 0)
            throw Error("Can't wait for the notification service: " + m_file.errorString());
    }
    ~NotificationsTurn() { ::flock(m_file.handle(), LOCK_UN); }

private:
    QFile m_file;
};

/// Owns a name on the sandbox's bus and records the calls it gets.
class DesktopService : public QDBusVirtualObject
{
public:
    /// Answers every call with `answer`, at the path that the name spells unless another is given.
    explicit DesktopService(const QString &name, QString path = {}, QVariant answer = QStringList{"body-markup"})
        : m_name(name), m_answer(std::move(answer))
    {
        // Outside the sandbox this would be the user's own desktop.
        test::sandboxVariable("TOVRA_TEST_PORT");
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        bus.registerVirtualObject(path.isEmpty() ? '/' + QString(name).replace('.', '/') : path, this);
        bus.registerService(name);
    }

    ~DesktopService() override
    {
        QDBusConnection(m_name).unregisterService(m_name);
        QDBusConnection::disconnectFromBus(m_name);
    }

    /// Waits for a call with that argument. Tests that run beside this one make calls too.
    QDBusMessage callWith(const QVariant &argument)
    {
        QDBusMessage found;
        EXPECT_TRUE(test::eventually([&] {
            const std::lock_guard lock(m_mutex);
            for (const QDBusMessage &call : m_calls)
                found = call.arguments().contains(argument) ? call : found;
            return found.type() != QDBusMessage::InvalidMessage;
        }));
        return found;
    }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &call, const QDBusConnection &bus) override
    {
        const std::lock_guard lock(m_mutex);
        m_calls.push_back(call);
        return bus.send(call.createReply(m_answer));
    }

private:
    QString m_name;
    QVariant m_answer;
    std::mutex m_mutex;
    std::vector<QDBusMessage> m_calls;
};

} // namespace

TEST(Notifier, DeliversTheLaunchArgumentsAsPlainText)
{
    const NotificationsTurn turn;
    DesktopService desktop("org.freedesktop.Notifications");
    const QString title = uuidText(QUuid::createUuid());
    EXPECT_FALSE(Notifier::handleLaunchArguments({"tovra", "--tovra-notify", title}));

    const std::jthread launch([&] {
        EXPECT_TRUE(Notifier::handleLaunchArguments({"tovra", "-x", "--tovra-notify", title, "<b>a</b> &\nb"}));
    });
    const QDBusMessage call = desktop.callWith(title);
    EXPECT_EQ(call.member() + ' ' + call.signature(), "Notify susssasa{sv}i");
    EXPECT_EQ(call.arguments().value(4).toString(), "&lt;b&gt;a&lt;/b&gt; &amp;\nb");
}

TEST(Notifier, SaysWhetherAServiceAnswered)
{
    const NotificationsTurn turn;
    EXPECT_FALSE(Notifier::post("Nobody", "listens"));
    DesktopService desktop("org.freedesktop.Notifications");
    bool posted = false;
    std::jthread post([&] { posted = Notifier::post("Somebody", "listens"); });
    desktop.callWith("Somebody");
    post.join();
    EXPECT_TRUE(posted);
}

TEST(DesktopAppearance, ReadsTheColourSchemeThatThePortalPrefers)
{
    const auto nested = [](uint scheme) {
        return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(scheme))));
    };
    EXPECT_EQ(DesktopAppearance::prefersDark(nested(1)), true);
    EXPECT_EQ(DesktopAppearance::prefersDark(nested(2)), false);
    EXPECT_EQ(DesktopAppearance::prefersDark(nested(0)), std::nullopt);
    EXPECT_EQ(DesktopAppearance::prefersDark(QVariant::fromValue(QDBusVariant(QString("dark")))), std::nullopt);
    EXPECT_EQ(DesktopAppearance::prefersDark(QVariant(1U)), true);

    const QObject context;
    const auto askPortal = [&] {
        std::optional<std::optional<bool>> answered;
        DesktopAppearance::ask(&context, [&](std::optional<bool> dark) { answered = dark; });
        EXPECT_TRUE(test::eventually([&] { return answered.has_value(); }));
        return answered.value_or(std::nullopt);
    };
    test::sandboxVariable("TOVRA_TEST_PORT");
    EXPECT_EQ(askPortal(), std::nullopt) << "No portal answers.";
    const DesktopService portal("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1U)))));
    EXPECT_EQ(askPortal(), true);
}

TEST(FileManager, SelectsTheItemOrElseOpensItsFolder)
{
    const test::FakeProgram opener("xdg-open");
    {
        DesktopService desktop("org.freedesktop.FileManager1");
        FileManager::reveal("/dumps/a #1");
        const QDBusMessage call = desktop.callWith(QStringList{"file:///dumps/a%20%231"});
        EXPECT_EQ(call.member() + ' ' + call.signature(), "ShowItems ass");
    }
    FileManager::reveal("/other dumps/b/");
    ASSERT_TRUE(test::eventually([&] { return !opener.calls().isEmpty(); }));
    EXPECT_THAT(opener.calls(), ElementsAre("/other dumps"));
}
