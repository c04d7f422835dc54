#include "TovraCore/Analysis/ChartSuggestion.h"

#include "tests/support/Test.h"

using namespace tovra;
using ChartSuggestion::Axes;

TEST(ChartSuggestion, PicksALabelAndSeriesOfOneScale)
{
    const std::tuple<QStringList, std::vector<TextRow>, std::optional<Axes>> cases[] = {
        {{"a", "b", "c"}, {{"12 kg", " 5", std::nullopt}}, std::nullopt},
        {{"day", "orders", "revenue", "price"}, {{"2024-01-01", "120", "48000", "-45.5"}}, Axes{0, {1, 3}}},
        {{"ID", "name", "customer_id", "total"}, {{"1", "a", "1", std::nullopt}, {"2", "b", "2", "1e3"}}, Axes{1, {3}}},
        {{"name", "id"}, {{"a", "1"}}, Axes{0, {1}}},
        {{"count"}, {{"1"}}, Axes{0, {}}},
        {{"year", "a", "b", "c", "d"}, {{"2024", "1", "2", "3", "4"}}, Axes{0, {1, 2, 3}}},
    };
    for (const auto &[columns, rows, expected] : cases)
        EXPECT_EQ(ChartSuggestion::suggest(QueryResult::fromText(columns, rows)), expected) << columns.join(' ');
}
