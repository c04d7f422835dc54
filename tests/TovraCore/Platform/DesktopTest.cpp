#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/FileManager.h"
#include "TovraCore/Platform/Notifier.h"
#include "tests/support/FakeProgram.h"
#include "tests/support/Paths.h"
#include "tests/support/Test.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

using namespace tovra;
using namespace testing;

namespace {

/// Owns a name on the sandbox's bus and records the calls it gets.
class DesktopService : public QDBusVirtualObject
{
public:
    explicit DesktopService(const QString &name) : m_name(name)
    {
        // Outside the sandbox this would be the user's own desktop.
        test::sandboxVariable("TOVRA_TEST_PORT");
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        bus.registerVirtualObject('/' + QString(name).replace('.', '/'), this);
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
        return bus.send(call.createReply(QStringList{"body-markup"}));
    }

private:
    QString m_name;
    std::mutex m_mutex;
    std::vector<QDBusMessage> m_calls;
};

} // namespace

TEST(Notifier, DeliversTheLaunchArgumentsAsPlainText)
{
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
    test::sandboxVariable("TOVRA_TEST_PORT");
    EXPECT_FALSE(Notifier::post("Nobody", "listens"));
    DesktopService desktop("org.freedesktop.Notifications");
    bool posted = false;
    std::jthread post([&] { posted = Notifier::post("Somebody", "listens"); });
    desktop.callWith("Somebody");
    post.join();
    EXPECT_TRUE(posted);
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
