#include "TovraCore/MySQLShell/LineCollector.h"

#include "tests/support/Test.h"

using namespace tovra;
using namespace testing;

TEST(LineCollector, ReportsProgressHoweverTheOutputIsCut)
{
    const QByteArray output = "Writing DDL for schema wörld\r\n"
                              "Writing DDL for table `wörld`.`city`\n"
                              "4 thds dumping - 45% (1.23M rows / ~2.70M rows), 0.52M rows/s, 12.34 MB/s uncompressed\r"
                              "104% (é / é)\r"
                              "Recreating indexes\n"
                              "2 thds loading \\ 50% (1.5 GB / 3 GB), 20.1 MB/s, 7 / 9 tables done";
    const std::vector<ShellProgress> expected{
        {.phase = "Writing schema"},
        {0.45, 4, "12.34 MB/s", "1.23M rows / ~2.70M rows", "Dumping data"},
        {1.0, 4, "12.34 MB/s", "é / é", "Dumping data"},
        {1.0, 4, "12.34 MB/s", "é / é", "Building indexes"},
        {0.5, 2, "20.1 MB/s", "1.5 GB / 3 GB · 7 / 9 tables done", "Building indexes"},
    };
    for (const qsizetype chunkSize : {1, 7, 1000}) {
        std::vector<ShellProgress> reports;
        LineCollector collector([&](const ShellProgress &progress) { reports.push_back(progress); });
        for (qsizetype start = 0; start < output.size(); start += chunkSize)
            collector.feed(output.mid(start, chunkSize));
        collector.flush();
        EXPECT_EQ(reports, expected) << chunkSize;
    }
}

TEST(LineCollector, PrefersTheCauseToTheSummary)
{
    const QByteArray cause = "ERROR: [Worker001]: MySQL Error 2013 (HY000): Lost\n";
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {cause + "ERROR: Aborting\nTOVRA_ERROR Fatal error during dump\n", "MySQL Error 2013 (HY000): Lost"},
        {cause + "TOVRA_ERROR Unknown database 'x' \n", "Unknown database 'x'"},
        {"ERROR: Aborting\nTOVRA_ERROR Error loading dump\n", "Error loading dump"},
        {"Error: one\nError: something odd\nbye\n", "Error: something odd"},
        {cause + QByteArray("ERROR: noise\n").repeated(5), "ERROR: noise"},
        {"all is well\nTOVRA_RESULT_OK ERROR\n", std::nullopt},
    };
    for (const auto &[output, message] : cases) {
        LineCollector collector({});
        collector.feed(output);
        EXPECT_EQ(collector.errorMessage(), message);
    }
}
