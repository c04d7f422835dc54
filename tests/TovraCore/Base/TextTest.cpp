#include "TovraCore/Base/Text.h"

#include "TovraCore/Base/BuildInfo.h"
#include "TovraCore/Base/NativeText.h"
#include "tests/support/Test.h"

using namespace tovra;

TEST(NativeText, SpellsOutKeysAndRewordsWhatIsFalseHere)
{
    const std::pair<QString, QString> cases[] = {
        {"Commit (⌘S)", "Commit (Ctrl+S)"},
        {"⇧⌘↩ or ⌥⌘I", "Ctrl+Shift+Enter or Ctrl+Alt+I"},
        {"⌘- and ⌘+", "Ctrl+- and Ctrl++"},
        {"⌘-click with ⇧ held", "Ctrl-click with Shift held"},
        {"Show in Finder", "Show in Folder"},
        {"Passwords stay in your Keychain.", "Passwords stay in your keyring."},
        {"Hold ⌥", "Hold Alt"},
        {"⌃⇧\tthen", "Meta+Shift\tthen"},
        {"⌘_ or ⌘-", "Ctrl+_ or Ctrl+-"},
        {"⌘⌥-drag", "Ctrl+Alt-drag"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(nativeText(text), expected);
}

TEST(NativeText, LeavesTheDataInAnErrorAlone)
{
    const QString message = TovraError::shellWrongArchitecture("/opt/this Mac/%2").message();
    EXPECT_THAT(message,
                test::Has("at /opt/this Mac/%2 is built for another processor and can't run on this computer"));
    EXPECT_EQ(TovraError::shellFailed(3, "").message(), "MySQL Shell exited with code 3.");
}

TEST(NativeText, AMissingShellNamesWhereToGetItAndTheSettingThatFindsIt)
{
    for (const QString &advice :
         {TovraError::shellNotFound().message(), TovraError::shellWrongArchitecture("/x").message()}) {
        EXPECT_THAT(advice, test::Has(shellDownloadAddress()));
        EXPECT_THAT(advice, test::Has("mysqlshPath"));
        for (const char *command : {"apt install", "brew", "sudo"})
            EXPECT_FALSE(advice.contains(command)) << advice.toStdString();
    }
}

TEST(BuildInfo, UnsetOptionsFallBackOrStayEmpty)
{
    EXPECT_FALSE(BuildInfo::version().isEmpty());
    EXPECT_FALSE(BuildInfo::build().isEmpty());
    EXPECT_TRUE(shellDownloadAddress().startsWith("https://"));
    EXPECT_NE(BuildInfo::commit(), std::optional<QString>(""));
    for (const char *advice :
         {"brew install --cask mysql-shell", "Install MySQL Shell once: brew install --cask mysql-shell"})
        EXPECT_THAT(nativeText(advice),
                    testing::AllOf(test::Has(shellDownloadAddress()), testing::Not(test::Has("brew"))));
}

TEST(Text, ByteCountsRoundIntoTheNextUnit)
{
    const std::pair<qint64, QString> cases[] = {{0, "Zero bytes"}, {1, "1 byte"},     {999, "999 bytes"},
                                                {12'400, "12 KB"}, {999'900, "1 MB"}, {1'254'000'000, "1.25 GB"}};
    for (const auto &[bytes, expected] : cases)
        EXPECT_EQ(byteCount(bytes), expected);
}

TEST(Text, CuttingKeepsCharactersWhole)
{
    EXPECT_EQ(firstCharacters("e\u0301👍🏽xyz", 2), "e\u0301👍🏽");
    EXPECT_EQ(firstCharacters("😀😀", 3), "😀😀");
    for (const auto &[count, expected] : {std::pair(0, ""), {1, "a"}, {2, "a"}, {3, "a😀"}, {9, "a😀"}})
        EXPECT_EQ(firstUnits("a😀", count), expected) << count;
}

TEST(Text, TheSimplifiedStartOfALongTextIsThatOfAllOfIt)
{
    // Starts that lie beyond the first window, characters cut across windows, and texts shorter than the count.
    const QByteArray blanks = QByteArray(" \n\t").repeated(3000), line = QByteArray("Zoë Müller, 😀 ").repeated(50'000);
    const QByteArray cases[] = {
        line,
        blanks + line,
        "SELECT\n  1",
        blanks + "SELECT 1" + blanks,
        "",
        blanks,
        QByteArray("é").repeated(500),
        QByteArray("x").repeated(59),
        QByteArray("x").repeated(60),
    };
    for (const QByteArray &text : cases) {
        for (const qsizetype count : {1, 7, 59}) {
            EXPECT_EQ(simplifiedStart(text, count), shortened(QString::fromUtf8(text).simplified(), count))
                << text.left(80).toStdString() << " / " << count;
        }
    }
}

TEST(Text, OnlyLinesLongerThanTheLimitAreCut)
{
    const QString line = QString("Zoë, ").repeated(200), longLine = line.repeated(10);
    const std::pair<QString, QString> cases[] = {
        {"", ""},
        {line, line},
        {line + '\n' + line + '\n', line + '\n' + line + '\n'},
        {longLine, longLine.left(1000) + " … [10,000 characters]"},
        {"a\n" + longLine + "\n\n" + longLine,
         "a\n" + longLine.left(1000) + " … [10,000 characters]\n\n" + longLine.left(1000) + " … [10,000 characters]"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(cutLongLines(text, 1000), expected) << text.left(40).toStdString();
    // A grapheme at the cut stays whole.
    EXPECT_EQ(cutLongLines(QString(999, 'x') + "e\u0301" + QString(10, 'x'), 1000),
              QString(999, 'x') + "e\u0301 … [1,011 characters]");
}
