#include "tests/support/Test.h"

#include "Tovra/Model/Task.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/Settings.h"
#include "TovraCore/Platform/TovraPaths.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QTemporaryDir>

namespace tovra::test {

namespace {

class FreshDataFolder : public testing::EmptyTestEventListener
{
    void OnTestStart(const testing::TestInfo &) override
    {
        QDir(TovraPaths::root()).removeRecursively();
        Settings::shared().reload();
    }

    void OnTestEnd(const testing::TestInfo &) override
    {
        EXPECT_TRUE(waitForBackgroundWork(std::chrono::seconds(60))) << "The test left work running.";
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace

QString errorOf(const std::function<void()> &work)
{
    try {
        work();
        return {};
    } catch (const std::exception &error) {
        return errorText(error);
    }
}

bool eventually(const std::function<bool()> &condition, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

QStringList filesContaining(const QString &folder, const QByteArray &bytes)
{
    QStringList paths;
    for (QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
        if (Files::read(files.next()).contains(bytes))
            paths << files.filePath();
    }
    return paths;
}

int runTests(int &argc, char **argv, const std::function<std::unique_ptr<QObject>()> &makeApplication)
{
    testing::InitGoogleMock(&argc, argv);

    // Test programs run side by side, so each has a home of its own.
    const QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("TOVRA_HOME", home.filePath("data").toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    qputenv("LC_ALL", "C.UTF-8");

    const auto application = makeApplication();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshDataFolder);
    return RUN_ALL_TESTS();
}

} // namespace tovra::test
