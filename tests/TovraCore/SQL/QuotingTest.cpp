#include "TovraCore/SQL/Quoting.h"

#include "TovraCore/SQL/Parameters.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

using namespace tovra;
using enum ValueType;
using Mode = SQLParameters::Value::Mode;

TEST(Quoting, WritesEachTypeInItsOwnForm)
{
    const std::pair<Cell, QString> cases[] = {
        {{}, "NULL"},
        {{QByteArray("it's\\\0\n\r\x1A", 9)}, R"('it''s\\\0\n\r\Z')"},
        {{""}, "''"},
        {{"a\xFF"}, "X'61FF'"},
        {{"-1.5e-7", real}, "-1.5e-7"},
        {{"1 OR 1", number}, "'1 OR 1'"},
        {{"", number}, "''"},
        {{"", binary}, "X''"},
        {{QByteArray("\0\1\2", 3), bit}, "b'100000010'"},
        {{QByteArray(1, 0), bit}, "b'0'"},
    };
    for (const auto &[cell, sql] : cases)
        EXPECT_EQ(SQL::literal(cell), sql);
    EXPECT_EQ(SQL::qualified("d`b", "t"), "`d``b`.`t`");
    EXPECT_EQ(SQL::qualified("", "t"), "`t`");
}

TEST(Quoting, TheServerReadsTheSameValueInBothBackslashModes)
{
    test::TestDatabase database;
    QString value = "\\%\\_é😀\\";
    for (char16_t unit = 0; unit < 128; ++unit)
        value.prepend(unit);
    const QString hex = value.toUtf8().toHex().toUpper();
    const QString sql = "SELECT /* it's */ HEX(" + SQL::literal(value) + ") AS `a'\\`";

    EXPECT_EQ(database.value(sql), hex);
    database.run("SET sql_mode = 'NO_BACKSLASH_ESCAPES'");
    EXPECT_EQ(database.value(sql), hex);

    const QString typed = SQLParameters::substitute("SELECT HEX(:v), 'c:\\', :w", {{"v", {value}}}, false);
    EXPECT_EQ(typed, "SELECT HEX('" + QString(value).replace("'", "''") + "'), 'c:\\', NULL");
}

TEST(Cell, ShowsWhatIsNotTextAsHexAndSaysSo)
{
    const std::tuple<QByteArray, ValueType, QString, bool> cases[] = {
        {"é\n", text, "é\n", true},
        {"\xEF\xBB\xBFx", text, QString(QChar(0xFEFF)) + "x", true},
        {"plain", binary, "plain", true},
        {"a\xFF", text, "a\uFFFD", false},
        {"a\xFF", binary, "0x61FF", false},
        {"1", bit, "0x31", false},
        {QByteArray(64, 0), text, "0x" + QString(128, '0'), false},
        {QByteArray(65, 0), text, "0x" + QString(128, '0') + "…", false},
    };
    for (const auto &[bytes, type, shown, isExact] : cases) {
        EXPECT_EQ(displayText(bytes, type), shown);
        EXPECT_EQ(displaysExactly(bytes, type), isExact) << shown;
    }
}

TEST(Parameters, AreFoundOnlyInCode)
{
    EXPECT_EQ(SQLParameters::names("SELECT ':a', `:b`, c::d, :1, : e, @x := :Id, :id, :p.x -- :f"),
              (QStringList{"Id", "p"}));
    EXPECT_EQ(SQLParameters::substitute("SELECT 'é😀', :a, :B, :A LIMIT:n", {{"A", {":n"}}, {"n", {"5"}}}),
              "SELECT 'é😀', ':n', NULL, ':n' LIMIT 5");
}

TEST(Parameters, OnlyPlainDecimalNumbersGoBare)
{
    for (const char *bare : {"42", "0", "0.25", "-42.5", "+1", ".5", "1e6"})
        EXPECT_EQ(SQLParameters::Value{QString(" %1\t").arg(bare)}.sql(), bare);
    for (const QString quoted : {"007", "0x1F", "-0x1F", "nan", "inf", "12abc", "1e", ".", "5\n", "  ", ""})
        EXPECT_EQ(SQLParameters::Value{quoted}.sql(), SQL::literal(quoted));
    const std::pair<SQLParameters::Value, QString> cases[] = {{{" nUll "}, "NULL"},
                                                              {{"NULL", Mode::text}, "'NULL'"},
                                                              {{"NOW()", Mode::raw}, "NOW()"},
                                                              {{"42", Mode::null}, "NULL"}};
    for (const auto &[value, sql] : cases)
        EXPECT_EQ(value.sql(), sql);
}
