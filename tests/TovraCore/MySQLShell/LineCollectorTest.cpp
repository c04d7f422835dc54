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

TEST(LineCollector, TakesAnImportsCountsFromItsSummaryElseFromItsWorkers)
{
    const QByteArray workers = "[Worker000] big.csv: Records: 2  Deleted: 0  Skipped: 1  Warnings: 1\n"
                               "[Worker001] big.csv: Records: 3  Deleted: 1  Skipped: 0  Warnings: 2\n";
    const QByteArray total = "Total rows affected in shop.t: Records: 6  Deleted: 1  Skipped: 2  Warnings: 3\n";
    const std::pair<QByteArray, std::optional<ImportCounts>> cases[] = {
        {workers, ImportCounts{5, 1, 1, 3}},
        {total + workers, ImportCounts{6, 1, 2, 3}},
        {"File 'a.csv' (9 bytes) was imported in 0.1 sec\nRecords: x\n", std::nullopt},
    };
    for (const auto &[output, counts] : cases) {
        LineCollector collector({});
        collector.feed(output);
        EXPECT_EQ(collector.importCounts(), counts) << output.toStdString();
    }
}
