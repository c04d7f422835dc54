#include "tests/support/widgets/TestApplication.h"

#include "Tovra/Kit/Theme.h"
#include "tests/support/Paths.h"

#include <gtest/gtest.h>

namespace tovra::test {

namespace {

int &offscreen(int &argc)
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + sourcePath("tests/support/widgets/screen.json").toUtf8());
    return argc;
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "tovra.symbols") == 0)
        ADD_FAILURE() << message.toStdString();
    else if (!message.startsWith("This plugin does not support") && !message.startsWith("QStandardPaths"))
        fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

/// Takes back the look that a test chose, once its settings are gone.
class FreshTheme : public testing::EmptyTestEventListener
{
    void OnTestEnd(const testing::TestInfo &) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto *key :
             {&Preferences::appearance.name, &Preferences::accentColor.name, &Preferences::appTextScale.name}) {
            Settings::shared().remove(*key);
        }
    }
};

} // namespace

TestApplication::TestApplication(int &argc, char **argv) : QApplication(offscreen(argc), argv)
{
    qInstallMessageHandler(handleMessage);
    setCursorFlashTime(0);
    Theme::install();
    testing::UnitTest::GetInstance()->listeners().Append(new FreshTheme);
}

} // namespace tovra::test
