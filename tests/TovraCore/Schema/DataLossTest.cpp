#include "TovraCore/Schema/DataLoss.h"

#include "tests/support/Test.h"

namespace tovra::test {
namespace {

TEST(DataLoss, TellsANarrowedTypeFromAWiderOne)
{
    const struct
    {
        const char *from, *to;
        bool narrows;
    } cases[] = {
        {"varchar(255)", "varchar(40)", true},
        {"varchar(40)", "VARCHAR(255)", false},
        {"varchar(40)", "varchar(40)", false},
        {"char(36)", "varchar(20)", true},
        {"text", "varchar(255)", true},
        {"varchar(255)", "mediumtext", false},
        {"longtext", "text", true},
        {"int", "bigint", false},
        {"bigint", "int", true},
        {"int(11)", "int", false}, // a display width
        {"int unsigned", "int", true},
        {"int", "int unsigned", true},
        {"int unsigned", "bigint", false},
        {"decimal(10,2)", "decimal(12,2)", false},
        {"decimal(10,2)", "decimal(10,1)", true},
        {"decimal(10,2)", "decimal(8,2)", true},
        {"double", "float", true},
        {"datetime", "date", true},
        {"date", "datetime", false},
        {"datetime(3)", "datetime", true},
        {"enum('a','b')", "enum('a','b','c')", false},
        {"enum('a','b')", "enum('a')", true},
        {"varchar(20)", "int", true},
        {"json", "json", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DataLoss::narrows(c.from, c.to), c.narrows) << c.from << " → " << c.to;
}

TEST(DataLoss, ListsWhatAChangeDrops)
{
    TableDesign old{.schema = "shop", .name = "items"};
    old.columns = {{.originalName = "id", .name = "id", .type = "int"},
                   {.originalName = "name", .name = "name", .type = "varchar(40)"},
                   {.originalName = "note", .name = "note", .type = "text"}};
    old.indexes = {{.originalName = "PRIMARY", .name = "PRIMARY", .kind = IndexDef::Kind::primary, .columns = {"id"}},
                   {.originalName = "name", .name = "name", .kind = IndexDef::Kind::unique, .columns = {"name"}},
                   {.originalName = "plain", .name = "plain", .columns = {"note"}}};
    TableDesign design = old;
    EXPECT_TRUE(DataLoss::of(old, design).isEmpty());

    design.columns[1].name = "title"; // a rename keeps the data
    design.columns[1].type = "varchar(10)";
    design.columns.pop_back();
    design.indexes.erase(design.indexes.begin() + 1, design.indexes.end());
    design.engine = "MEMORY";
    EXPECT_EQ(DataLoss::of(old, design),
              QStringList({"Narrows name from varchar(40) to varchar(10)", "Drops column note and the data in it",
                           "Drops the unique key name",
                           "Moves the rows to MEMORY, which loses them when the server restarts"}));

    design = old;
    design.indexes[0].columns = {"id", "name"};
    EXPECT_EQ(DataLoss::of(old, design), QStringList{"Drops the primary key"});
}

} // namespace
} // namespace tovra::test
