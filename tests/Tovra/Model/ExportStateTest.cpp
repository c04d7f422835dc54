#include "Tovra/Model/ExportState.h"

#include "tests/support/Test.h"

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
