#include "Tovra/Model/SystemInfo.h"

#include "tests/support/Test.h"

using namespace tovra;
using State = AppModel::ShellStatus::State;

TEST(SystemInfo, TheFirstLineHasTheCommitAndDateOnlyWhenTheBuildWasGivenThem)
{
    SystemInfo info{.version = "1.4", .build = "212", .system = "Debian GNU/Linux 12 (bookworm)", .processor = "Zen"};
    const struct
    {
        std::optional<QString> commit, date;
        const char *first;
    } cases[] = {
        {std::nullopt, std::nullopt, "Tovra 1.4 (build 212)"},
        {"a1b2c3", "2026-12-01", "Tovra 1.4 (build 212, a1b2c3), built 2026-12-01"},
        {"", std::nullopt, "Tovra 1.4 (build 212, )"},
    };
    for (const auto &row : cases) {
        info.commit = row.commit;
        info.buildDate = row.date;
        EXPECT_EQ(info.text().split('\n').first(), row.first);
    }
}

TEST(SystemInfo, NamesTheShellTheAssistantAndAServerOnlyWhenItIsKnown)
{
    SystemInfo info{.version = "dev", .build = "local", .system = "Fedora Linux 41", .processor = "x86_64"};
    info.ai = {.provider = AIProvider::gemini, .model = "gemini-2.5-flash", .enabled = false};
    const std::pair<AppModel::ShellStatus, QString> shells[] = {
        {{State::ready, "/usr/local/mysql-shell/bin/mysqlsh   Ver 8.4.3 for Linux"},
         "MySQL Shell: Ver 8.4.3 for Linux"},
        {{State::ready, "/opt/shell/bin/mysqlsh Ver 9.1"}, "MySQL Shell: /opt/shell/bin/mysqlsh Ver 9.1"},
        {{State::ready, "MySQL Shell"}, "MySQL Shell: MySQL Shell"},
        {{State::missing, "MySQL Shell (mysqlsh) was not found."}, "MySQL Shell: Not installed"},
        {{State::checking}, "MySQL Shell: Checking…"},
    };
    for (const auto &[shell, line] : shells) {
        info.shell = shell;
        const QStringList lines = info.text().split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_EQ(lines[1], "Fedora Linux 41 · x86_64");
        EXPECT_EQ(lines[2], line);
        EXPECT_EQ(lines[3], "AI: Off");
    }

    info.ai.enabled = true;
    info.serverVersion = "10.11.6-MariaDB-0+deb12u1";
    EXPECT_THAT(info.text(), test::Has("\nAI: Gemini (Google) · gemini-2.5-flash\nServer: 10.11.6-MariaDB-0+deb12u1"));
    EXPECT_FALSE(info.text().endsWith('\n'));
}
