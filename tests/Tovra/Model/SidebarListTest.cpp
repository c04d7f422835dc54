#include "Tovra/Model/SidebarList.h"

#include "TovraCore/Base/Overloaded.h"
#include "tests/support/Test.h"

namespace tovra::test {
namespace {

QString listed(const QString &filter)
{
    SchemaCatalog catalog;
    catalog.currentSchema = "shop";
    catalog.setTables("shop",
                      {{"shop", "Orders"}, {"shop", "customer_orders"}, {"shop", "sales", true}, {"shop", "users"}});
    const SidebarList list(
        catalog, {{ObjectKind::function, "shop", "tax"}, {ObjectKind::trigger, "shop", "reorder", "on users"}}, filter);
    const Overloaded text{
        [](const SidebarList::Section &section) {
            return QString('[' + section.title() + ' ' + QString::number(section.count) + ']');
        },
        [&](SidebarList::NoTables) { return list.noTablesText(); },
        [](const auto *entry) { return entry->name; },
    };
    QStringList rows;
    for (const SidebarList::Row &row : list.rows())
        rows << std::visit(text, row);
    return rows.join(' ');
}

TEST(SidebarList, AFilterMatchesNamesOnlyAndOpensEverySection)
{
    for (const auto &[filter, rows] : {
             std::pair{"", "[Tables 3] Orders customer_orders users [Views 1] sales [Functions 1] tax [Triggers 1]"},
             {"ord", "[Tables 2] Orders customer_orders [Triggers 1] reorder"},
             {"users", "[Tables 1] users"},
             {"SALES", "[Tables 0] No match for “SALES”. [Views 1] sales"},
             {"shop", "[Tables 0] No match for “shop”."},
         })
        EXPECT_EQ(listed(filter), rows);
}

TEST(SidebarList, CollapsedSectionsAreStoredSortedAndStrangersKept)
{
    const auto stored = [] { return Settings::shared().get(SidebarList::collapsedSetting); };
    SidebarList::setExpanded({}, false);
    EXPECT_EQ(stored(), "event,table,trigger");
    SidebarList::setExpanded({ObjectKind::trigger}, true);
    EXPECT_EQ(listed(""), "[Tables 3] [Views 1] sales [Functions 1] tax [Triggers 1] reorder");

    Settings::shared().set(SidebarList::collapsedSetting, ",,view,sequence,");
    SidebarList::setExpanded({ObjectKind::function}, false);
    EXPECT_EQ(stored(), "function,sequence,view");
}

} // namespace
} // namespace tovra::test
