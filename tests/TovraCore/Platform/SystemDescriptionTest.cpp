#include "TovraCore/Platform/SystemDescription.h"

#include "tests/support/Test.h"

using namespace tovra;

TEST(SystemDescription, ReadsTheProcessorAndTheSystemFromTheirFiles)
{
    EXPECT_EQ(SystemDescription::processorIn("processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD Ryzen 7  "
                                             "5800X 8-Core Processor\nmodel name\t: other\n"),
              "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(SystemDescription::processorIn("processor : 0\nBogoMIPS : 50.00\n"), "");

    const std::pair<QString, QString> systems[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"# comment\nNAME=Fedora\nVERSION_ID=41\n", "Fedora 41"},
        {"PRETTY_NAME='Say \\\"hi\\\"'\n", "Say \"hi\""},
        {"", ""},
    };
    for (const auto &[file, expected] : systems)
        EXPECT_EQ(SystemDescription::systemIn(file), expected) << file.toStdString();

    EXPECT_FALSE(SystemDescription::system().isEmpty());
    EXPECT_EQ(SystemDescription::processor("/nonexistent"), "");
}
