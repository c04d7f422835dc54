#include "TovraCore/Schema/ColumnType.h"

#include "tests/support/Test.h"

namespace tovra::test {
namespace {

TEST(ColumnType, ReadsQuotedValuesSynonymsAndCharacterSets)
{
    const struct
    {
        const char *text;
        ColumnType type;
    } cases[] = {
        {"enum('a)','b,c','it''s', 'back\\\\slash')", {.name = "enum", .values = {"a)", "b,c", "it's", "back\\slash"}}},
        {"SET ( 'x' , 'y' ) CHARACTER SET latin1 COLLATE latin1_bin",
         {.name = "set", .values = {"x", "y"}, .charset = "latin1", .collation = "latin1_bin"}},
        {"decimal(10, 2) unsigned zerofill", {.name = "decimal", .length = 10, .scale = 2, .isUnsigned = true}},
        {"Integer(11)", {.name = "int", .length = 11}},
        {"boolean", {.name = "tinyint", .length = 1}},
        {"double precision", {.name = "double"}},
        {"national char varying(10)", {.name = "varchar", .length = 10, .charset = "utf8mb3"}},
        {"character varying(5)", {.name = "varchar", .length = 5}},
        {"long varbinary", {.name = "mediumblob"}},
        {"datetime(6)", {.name = "datetime", .length = 6}},
        {"varchar(20) COLLATE `utf8mb4_bin`", {.name = "varchar", .length = 20, .collation = "utf8mb4_bin"}},
    };
    for (const auto &[text, type] : cases)
        EXPECT_EQ(ColumnType::parse(text), type) << text;
}

TEST(ColumnType, JudgesATypeWrittenWholeAsTheServerWouldTakeIt)
{
    for (const char *whole : {"int", "int unsigned zerofill", "decimal( 10 , 2 )", "double precision",
                              "enum('a)','b,c','it''s')", "enum('it\\'s')", "varchar(20) COLLATE `utf8mb4_bin`",
                              "SET('x') CHARACTER SET latin1", "national char varying(10)"})
        EXPECT_TRUE(ColumnType::isWellFormed(whole)) << whole;
    // Half typed, or more than a type: a comment would hide what the statement says after it.
    for (const char *broken : {"", " ", "varchar(", "varchar(10", "varchar()", "enum('a'", "enum('a',)", "enum(\"a\")",
                               "decimal(1.5)", "int(-1)", "1int", "`int`", "int;", "int -- x", "int /* x */", "int # x",
                               "int DEFAULT 'x'", "varchar(10)(5)"})
        EXPECT_FALSE(ColumnType::isWellFormed(broken)) << broken;
}

} // namespace
} // namespace tovra::test
