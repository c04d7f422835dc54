#include "TovraCore/Schema/ERDLayout.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

TableInfo table(const QString &name, const QStringList &references = {}, size_t columns = 1)
{
    TableInfo info{.name = name, .columns = std::vector<ColumnInfo>(columns)};
    for (const QString &reference : references)
        info.foreignKeys.push_back({.refTable = reference});
    return info;
}

TEST(ERDModel, ANeighborhoodReachesOneEdgeAndKeepsTheEdgesWithin)
{
    const ERDModel model({table("Customers"), table("orders", {"customers", "elsewhere"}),
                          table("invoices", {"customers", "orders"}), table("lines", {"orders", "lines"})});
    EXPECT_EQ(model.edges.size(), 5u);
    EXPECT_EQ(model.related("CUSTOMERS"), QSet<QString>({"orders", "invoices"}));
    EXPECT_EQ(model.related("lines"), QSet<QString>({"orders", "lines"}));
    EXPECT_EQ(model.neighborhood("customers").tables.size(), 3u);
    EXPECT_EQ(model.neighborhood("customers").edges.size(), 3u);
    EXPECT_TRUE(model.neighborhood("missing").tables.empty());
}

TEST(ERDModel, AKeyIntoAnotherDatabaseMakesNoEdgeWhateverItsTableIsCalled)
{
    TableInfo orders{.schema = "shop", .name = "orders"};
    orders.foreignKeys = {{.name = "here", .refSchema = "shop", .refTable = "customers"},
                          {.name = "there", .refSchema = "archive", .refTable = "customers"},
                          {.name = "unqualified", .refTable = "customers"}};
    const ERDModel model({TableInfo{.schema = "shop", .name = "customers"}, orders});
    ASSERT_EQ(model.edges.size(), 2u);
    EXPECT_EQ(model.edges[0].name, "here");
    EXPECT_EQ(model.edges[1].name, "unqualified");
}

TEST(ERDLayout, StacksGroupsAroundTheirCentresAndThenAGrid)
{
    const ERDModel model({table("b", {"a"}), table("a"), table("x", {"y"}, 40), table("y", {"Z"}), table("Z", {}, 14),
                          table("self", {"self"}), table("m", {}, 2), table("n", {}, 0), table("o"), table("O")});
    const QHash<QString, QPointF> expected{
        {"y", {0, 0}},   {"x", {320, 0}},   {"Z", {320, 365}}, {"a", {0, 791}},     {"b", {320, 791}},
        {"m", {0, 970}}, {"n", {320, 970}}, {"o", {640, 970}}, {"self", {0, 1088}},
    };
    EXPECT_EQ(ERDLayout::layout(model), expected);
    EXPECT_TRUE(ERDLayout::layout(ERDModel()).isEmpty());

    // A wider card widens its column of the group, and the grid's step, so that no two cards overlap.
    const auto width = [](const TableInfo &table) { return table.name == "y" ? 400.0 : table.name == "m" ? 300 : 230; };
    const QHash<QString, QPointF> wide = ERDLayout::layout(model, width);
    EXPECT_EQ(wide.value("x"), QPointF(490, 0));
    EXPECT_EQ(wide.value("b"), QPointF(320, 791));
    EXPECT_EQ(wide.value("n"), QPointF(390, 970));
    EXPECT_EQ(wide.value("o"), QPointF(780, 970));
}

} // namespace
} // namespace tovra::test
