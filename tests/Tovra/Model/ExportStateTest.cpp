#include "Tovra/Model/ExportState.h"

#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using namespace tovra::test;

TEST(ExportState, ASelectionPreviewsAndWritesOnlyItsLoadedRowsInOrder)
{
    ConnectionSession session({});
    ResultState state(session, {});
    std::vector<TextRow> values;
    for (int n = 0; n < 60; ++n)
        values.push_back({QString::number(n)});
    TableRows rows{QueryResult::fromText({"n"}, values)};
    // A cut result warns of the rows it lacks, which a selection of it doesn't.
    rows.result.truncated = true;
    state.setRows(rows);

    RowSet picked{40, 3};
    for (int n = 59; n >= 11; n -= 2)
        picked.insert(n);
    QStringList written{"n"};
    for (const qsizetype row : picked)
        written << QString::number(row);

    ExportState exporting(ExportRequest::selection(state, picked));
    exporting.setFormat(ExportFormat::csv);
    exporting.setIncludesHeader(true);
    EXPECT_EQ(exporting.rowCountText(), QString::number(picked.size()));
    EXPECT_EQ(exporting.warning(), "");
    EXPECT_EQ(exporting.previewText(), written.first(ExportState::previewRows + 1).join('\n') + "\n…");

    QString copied;
    QObject::connect(&exporting, &ExportState::copied, [&](const QString &text) { copied = text; });
    exporting.copy();
    ASSERT_TRUE(eventually([&] { return !copied.isEmpty(); }));
    EXPECT_EQ(copied.trimmed(), written.join('\n'));
}

/// The preview of a table reads only the start of its long values, and shows exactly what it showed of whole ones.
TEST(ExportState, ATablePreviewReadsOnlyWhatItShowsOfLongValues)
{
    TestDatabase db(
        "CREATE TABLE t (id INT PRIMARY KEY, body LONGTEXT, data LONGBLOB, doc JSON) DEFAULT CHARSET utf8mb4;"
        "INSERT INTO t SELECT seq, REPEAT('Zoë · ', 500000), REPEAT(0x00FF, 1500000),"
        " CONCAT('[', REPEAT('\"ä\",', 400000), '1]') FROM seq_1_to_4;"
        "INSERT INTO t VALUES (5, REPEAT('ä', 999), REPEAT('x', 1000), CONCAT('\"', REPEAT('€', 334), '\"')),"
        " (6, REPEAT('ä', 501), REPEAT('x', 1001), NULL)");
    ConnectionSession session(db.profile());
    session.connectToServer();
    ASSERT_TRUE(eventually([&] { return session.state() == ConnectionSession::State::connected; }))
        << session.failure();
    const TableQuery query{db.name(), "t"};
    ExportState fromTable(ExportRequest::table(session, query));
    ASSERT_TRUE(eventually([&] { return !fromTable.isLoading(); }));
    ExportState fromWhole(ExportRequest::rows("t", query.load(db.client())));
    for (const ExportFormatCase &format : enumCases(ExportFormat{})) {
        if (format.isBinary)
            continue;
        fromTable.setFormat(format.value);
        EXPECT_EQ(fromTable.previewText(), fromWhole.previewText()) << format.label;
        EXPECT_LT(fromTable.previewText().size(), 100'000) << format.label;
    }
}
