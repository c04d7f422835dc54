#include "TovraCore/Schema/DataLoss.h"

#include "TovraCore/Base/FindBy.h"
#include "TovraCore/Schema/ReviewedApply.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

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
        // Lengths that the type implies, and synonyms.
        {"char(10)", "char", true},
        {"binary(16)", "binary", true},
        {"bit(8)", "bit", true},
        {"bit(8)", "tinyint unsigned", false},
        {"tinyint", "bit(8)", true},
        {"integer", "int(11)", false},
        {"bool", "tinyint(1)", false},
        {"decimal", "decimal(10,0)", false},
        {"real", "double precision", false},
        // Bytes, where a character can take four of them.
        {"varchar(255)", "tinytext", true},
        {"varchar(63)", "tinytext", false},
        {"text(1000)", "text", false},
        {"varbinary(300)", "tinyblob", true},
        // Quoted values, which may hold parentheses, commas and quotes.
        {"enum('a)','b')", "enum('b')", true},
        {"enum('a)','b,c')", "enum('b,c','a)','d')", false},
        {"enum('it''s')", "enum('it''s','x')", false},
        {"set('a','b')", "varchar(3)", false},
        {"set('a','b')", "varchar(2)", true},
        {"enum('long one')", "char(8)", false},
        // What the server rounds or cuts without an error.
        {"timestamp(6)", "datetime", true},
        {"timestamp(3)", "datetime(3)", false},
        {"datetime(6)", "datetime(6)", false},
        {"time(3)", "time", true},
        {"datetime", "timestamp", true},
        {"decimal(10,2)", "int", true},
        {"int", "float", true},
        {"smallint", "float", false},
        {"mediumint", "float", false},
        {"bigint", "double", true},
        {"float(7,4)", "float(7,2)", true},
        {"double(10,2)", "double", false},
        {"varchar(10)", "char(10)", true},
        {"char(10)", "varchar(10)", false},
        {"varbinary(16)", "binary(16)", true},
        {"binary(16)", "varbinary(16)", false},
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

TEST(DataLoss, SaysWhatStrictModeRoundsAndWhatItRefuses)
{
    TableDesign old{.schema = "shop", .name = "pay", .collation = "utf8mb4_general_ci"};
    old.columns = {{.originalName = "amount", .name = "amount", .type = "decimal(5,2)"},
                   {.originalName = "paid", .name = "paid", .type = "datetime(6)"},
                   {.originalName = "note", .name = "note", .type = "varchar(20)"},
                   {.originalName = "code", .name = "code", .type = "varchar(10)", .collation = "utf8mb4_bin"}};
    old.flavor.isMariaDB = true;
    TableDesign design = old;
    design.columns[0].type = "DECIMAL(5,1)";
    design.columns[1].type = "datetime";
    design.columns[3].nullable = false;
    design.columns[3].collation = "utf8mb4_unicode_ci";
    design.charset = "latin1";
    design.collation = "latin1_swedish_ci";
    EXPECT_EQ(
        DataLoss::of(old, design),
        QStringList({"Rounds amount from decimal(5,2) to DECIMAL(5,1)", "Rounds paid down from datetime(6) to datetime",
                     "Converts note from utf8mb4 to latin1, which the server refuses for a value with characters "
                     "that latin1 lacks",
                     "Changes the collation of code from utf8mb4_bin to utf8mb4_unicode_ci, and with it how the "
                     "values compare and sort",
                     "Makes code NOT NULL, which the server refuses while a row holds NULL there"}));

    // Back to a character set that holds every character.
    std::swap(old, design);
    design.columns[3].nullable = true;
    EXPECT_EQ(DataLoss::of(old, design).at(1), "Converts note from latin1 to utf8mb4");
}

TEST(DataLoss, CountsTheRowsThatTheApplyChangesAndThoseTheServerRefuses)
{
    TestDatabase db("CREATE TABLE pay (id INT PRIMARY KEY, amount DECIMAL(5,2), paid DATETIME(6), "
                    "stamp TIMESTAMP(6) NULL, note VARCHAR(20), code VARCHAR(10), kind ENUM('a)', 'b')) "
                    "CHARSET utf8mb4;"
                    "INSERT INTO pay VALUES (1, 1.25, '2020-01-01 10:00:00.5', '2020-01-01 10:00:00.25', 'plain', "
                    "'a', 'a)'), (2, 2.50, '2020-01-01 10:00:00', NULL, 'x😀', 'b ', 'b'), "
                    "(3, 3.00, NULL, '2020-01-01 10:00:00', NULL, NULL, 'b')");
    const TableDesign old = TableDesign::load(db.client(), db.name(), "pay");
    TableDesign design = old;
    const auto change = [&](const QString &name, const std::function<void(ColumnDef &)> &edit) {
        edit(*findBy(design.columns, &ColumnDef::name, name));
    };
    change("amount", [](ColumnDef &column) { column.type = "decimal(5,1)"; });
    change("paid", [](ColumnDef &column) { column.type = "datetime"; });
    change("stamp", [](ColumnDef &column) { column.type = "datetime"; });
    EXPECT_EQ(DataLoss::counted(db.client(), old, design),
              QStringList({"Rounds amount from decimal(5,2) to decimal(5,1): 1 of 3 rows changes",
                           "Rounds paid down from datetime(6) to datetime: 1 of 3 rows changes",
                           "Rounds stamp down from timestamp(6) to datetime: 1 of 3 rows changes"}));
    // What they said is what strict mode lets the server do.
    applyReviewed(db.client(), design.alterSQL(old));
    EXPECT_EQ(db.rows("SELECT CONCAT_WS(' ', amount, paid, stamp) FROM pay ORDER BY id"),
              QStringList({"1.3 2020-01-01 10:00:00 2020-01-01 10:00:00", "2.5 2020-01-01 10:00:00",
                           "3.0 2020-01-01 10:00:00"}));

    const TableDesign rounded = TableDesign::load(db.client(), db.name(), "pay");
    const struct
    {
        const char *column, *type;
        bool nullable;
        QString line;
    } refused[] = {
        {"note", "varchar(20) CHARACTER SET latin1", true,
         "Converts note from utf8mb4 to latin1, which the server refuses for a value with characters that latin1 "
         "lacks: 1 of 3 rows holds such characters, so the server will refuse the change"},
        {"code", "varchar(10)", false,
         "Makes code NOT NULL, which the server refuses while a row holds NULL there: 1 of 3 rows holds NULL, so the "
         "server will refuse the change"},
        {"kind", "enum('b')", true,
         "Narrows kind from enum('a)','b') to enum('b'): 1 of 3 rows doesn't fit, so the "
         "server will refuse the change"},
        {"note", "char(4)", true,
         "Narrows note from varchar(20) to char(4): 1 of 3 rows doesn't fit, so the server will refuse the change\n"
         "Cuts the trailing spaces of note, from varchar(20) to char(4): 0 of 3 rows change"},
    };
    for (const auto &[column, type, nullable, line] : refused) {
        design = rounded;
        ColumnDef &edited = *findBy(design.columns, &ColumnDef::name, column);
        edited.type = type;
        edited.nullable = nullable;
        EXPECT_EQ(DataLoss::counted(db.client(), rounded, design).join('\n'), line);
        EXPECT_THAT(errorOf([&] { applyReviewed(db.client(), design.alterSQL(rounded)); }), Has("at row")) << line;
    }
    EXPECT_EQ(TableDesign::load(db.client(), db.name(), "pay").alterSQL(rounded), QStringList());

    // A CHAR keeps no trailing spaces, and the server cuts them without a word.
    design = rounded;
    findBy(design.columns, &ColumnDef::name, "code")->type = "char(10)";
    EXPECT_EQ(DataLoss::counted(db.client(), rounded, design),
              QStringList{"Cuts the trailing spaces of code, from varchar(10) to char(10): 1 of 3 rows changes"});
}

TEST(DataLoss, FindsTheYearsAndKeyValuesThatTheServerChangesOrRefuses)
{
    const struct
    {
        const char *column, *values, *type, *collation;
        QString lines;
        const char *after; ///< the values once applied; nothing where the server refuses the change
    } cases[] = {
        {"v INT", "(2020), (5), (0)", "year", "",
         "Reads 1 to 99 in v as the years 2001 to 2069 and 1970 to 1999, from int(11) to year: 1 of 3 rows changes\n"
         "Narrows v from int(11) to year: 0 of 3 rows don't fit",
         "2020 2005 0000"},
        {"v INT", "(2020), (1800)", "year", "",
         "Reads 1 to 99 in v as the years 2001 to 2069 and 1970 to 1999, from int(11) to year: 0 of 2 rows change\n"
         "Narrows v from int(11) to year: 1 of 2 rows doesn't fit, so the server will refuse the change",
         nullptr},
        {"v VARCHAR(5) COLLATE utf8mb4_bin UNIQUE", "('a'), ('A'), ('b'), (NULL), (NULL)", "varchar(5)",
         "utf8mb4_general_ci",
         "Changes the collation of v from utf8mb4_bin to utf8mb4_general_ci, and with it how the values compare and "
         "sort\nCompares the values of the unique key v under utf8mb4_general_ci, and the server refuses the change "
         "where two of them become equal: 1 of 5 rows repeats another, so the server will refuse the change",
         nullptr},
        {"v VARCHAR(5) COLLATE utf8mb4_general_ci, w INT, UNIQUE (w, v)", "('a', 1), ('A', 2)", "varchar(5)",
         "utf8mb4_bin",
         "Changes the collation of v from utf8mb4_general_ci to utf8mb4_bin, and with it how the values compare and "
         "sort\nCompares the values of the unique key w under utf8mb4_bin, and the server refuses the change where "
         "two of them become equal: 0 of 2 rows repeat others",
         "a A"},
        {"v VARCHAR(5) CHARACTER SET latin1 COLLATE latin1_bin PRIMARY KEY", "('é'), ('É')", "varchar(5)",
         "utf8mb4_unicode_ci",
         "Converts v from latin1 to utf8mb4\nCompares the values of the primary key under utf8mb4_unicode_ci, and "
         "the server refuses the change where two of them become equal: 1 of 2 rows repeats another, so the server "
         "will refuse the change",
         nullptr},
    };
    for (const auto &case_ : cases) {
        TestDatabase db(
            QString("CREATE TABLE t (%1) CHARSET utf8mb4; INSERT INTO t VALUES %2").arg(case_.column, case_.values));
        const TableDesign old = TableDesign::load(db.client(), db.name(), "t");
        TableDesign design = old;
        ColumnDef &edited = *findBy(design.columns, &ColumnDef::name, QString("v"));
        edited.type = case_.type;
        if (*case_.collation)
            edited.collation = case_.collation;
        EXPECT_EQ(DataLoss::counted(db.client(), old, design).join('\n'), case_.lines) << case_.column;
        const QString error = errorOf([&] { applyReviewed(db.client(), design.alterSQL(old)); });
        if (case_.after)
            EXPECT_EQ(db.rows("SELECT v FROM t WHERE v IS NOT NULL").join(' '), case_.after) << error;
        else
            EXPECT_THAT(error.toStdString(), testing::ContainsRegex("at row|Duplicate entry")) << case_.column;
    }
}

} // namespace
} // namespace tovra::test
