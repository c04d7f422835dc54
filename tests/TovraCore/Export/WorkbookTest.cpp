#include "TovraCore/Export/Exporter.h"
#include "TovraCore/Export/XLSXWriter.h"
#include "TovraCore/Export/ZipWriter.h"
#include "TovraCore/Platform/ChildProcess.h"
#include "tests/support/Test.h"

#include <QTemporaryDir>

namespace tovra::test {
namespace {

constexpr char reader[] = R"(
import json, openpyxl, sys, zipfile
assert zipfile.ZipFile(sys.argv[1]).testzip() is None
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps({"title": sheet.title, "frozen": sheet.freeze_panes, "filter": sheet.auto_filter.ref,
                  "bold": sheet["A1"].font.b, "rows": list(sheet.values)}))
)";

QJsonObject savedAndRead(const Exporter &exporter, const QueryResult &rows, ExportSummary *summary = nullptr)
{
    const QTemporaryDir folder;
    const ExportSummary saved = exporter.save(ExportFormat::xlsx, rows, folder.filePath("book.xlsx"));
    if (summary)
        *summary = saved;
    const ProcessResult python = runProcess({"/usr/bin/python3", {"-c", reader, folder.filePath("book.xlsx")}});
    EXPECT_EQ(python.errors, "");
    return QJsonDocument::fromJson(python.output).object();
}

TEST(Workbook, AnIndependentReaderFindsTheValues)
{
    const QString longest(XLSXWriter::maxCellLength - 1, 'x');
    const auto rows = QueryResult::fromText({"a<b", "n"}, {{"007", "-12.5"},
                                                           {" \"&\v😀\r\n", {}},
                                                           {"=1+1", "1e5"},
                                                           {"9007199254740993", "123456789012345"},
                                                           {longest + "😀", "0"}});
    ExportSummary summary;
    EXPECT_EQ(
        savedAndRead({.table = "'it's: 1/2'"}, rows, &summary),
        QJsonObject({{"title", "it's_ 1_2"},
                     {"frozen", "A2"},
                     {"filter", "A1:B6"},
                     {"bold", true},
                     {"rows", QJsonArray{QJsonArray{"a<b", "n"}, QJsonArray{"007", -12.5},
                                         QJsonArray{" \"&😀\r\n", QJsonValue()}, QJsonArray{"=1+1", "1e5"},
                                         QJsonArray{"9007199254740993", 123456789012345.0}, QJsonArray{longest, 0}}}}));
    EXPECT_THAT(summary.warning(),
                testing::AllOf(Has("1 value cut"), Has("control characters such as NUL — they were left "
                                                       "out of 1 value.")));

    const QJsonObject plain = savedAndRead({.includeHeader = false}, QueryResult::fromText({"a"}, {{"x"}}), &summary);
    EXPECT_EQ(summary.warning(), "");
    EXPECT_EQ(plain["title"], "Export");
    EXPECT_EQ(plain["rows"][0][0], "x");
    EXPECT_TRUE(plain["frozen"].isNull() && plain["filter"].isNull());
}

TEST(Workbook, ReportsRowsPastTheEndOfTheSheet)
{
    QueryResult rows = QueryResult::fromText({"a"}, {});
    for (qint64 row = 0; row < XLSXWriter::maxRows + 1; ++row)
        rows.appendRow(std::array<CellView, 1>{});
    QByteArray file;
    const ExportSummary summary =
        Exporter{}.write(ExportFormat::xlsx, rows, [&](QByteArrayView bytes) { file += bytes; });
    EXPECT_EQ(summary.rows, XLSXWriter::maxRows - 1);
    EXPECT_EQ(summary.rowsLeftOut, 2);
    EXPECT_THAT(summary.warning(), Has("2 rows left out"));
    EXPECT_TRUE(file.contains(R"(<row r="1048576"></row></sheetData><autoFilter ref="A1:A1048576"/>)"));
}

TEST(Workbook, NamesColumnsPastZ)
{
    for (const auto &[index, letters] : {std::pair{25, "Z"}, {26, "AA"}, {701, "ZZ"}, {702, "AAA"}})
        EXPECT_EQ(XLSXWriter::columnLetter(index), letters);
}

TEST(ZipWriter, RefusesWhatItsOffsetsCannotAddress)
{
    qint64 written = 0;
    ZipWriter zip([&](QByteArrayView bytes) { written += bytes.size(); });
    EXPECT_THAT(errorOf([&] { zip.add("large", QByteArrayList(4096, QByteArray(1 << 20, 'x'))); }), Has("4 GiB"));
    zip.finish();
    EXPECT_EQ(written, 22);
}

} // namespace
} // namespace tovra::test
