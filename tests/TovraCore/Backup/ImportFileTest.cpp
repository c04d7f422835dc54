#include "TovraCore/Backup/ImportFile.h"

#include "tests/support/Test.h"

namespace tovra::test {
namespace {

TEST(ImportFile, HeaderNamesKeepTheirPlacesAndLoseTheirWrapping)
{
    using enum ImportDialect;
    const struct
    {
        const char *name;
        QByteArray head;
        ImportDialect dialect;
        QStringList header;
    } cases[] = {
        {"a.csv", ",a,b\n0,1,2\n", csvUnix, {"", "a", "b"}},
        {"a.csv", "a,,b,\r\n", csv, {"a", "", "b", ""}},
        {"a.csv", "\xEF\xBB\xBF\"id\", \"name\" ,email\r\n", csv, {"id", "name", "email"}},
        {"a.csv", "\"last, first\",\"say \"\"hi\"\"\",5\" nail", csv, {"last, first", "say \"hi\"", "5\" nail"}},
        {"a.txt", "\"two\nlines\",b\r\n", csv, {"two\nlines", "b"}},
        {"a.csv", "\n\na,b\n", csvUnix, {"a", "b"}},
        {"a.TSV", "a,b\t\tc\n", tsv, {"a,b", "", "c"}},
        {"data.JSONL", "{\"a\":1,\"b\":2}\n", json, {}},
        {"empty.csv", "", csv, {}},
    };
    for (const auto &[name, head, dialect, header] : cases) {
        const ImportFile file(name, head);
        EXPECT_EQ(file.dialect(), dialect) << head.constData();
        EXPECT_EQ(file.header(dialect), header) << head.constData();
    }
}

TEST(ImportFile, TheScriptSkipsExactlyTheHeaderAndPassesOverNamelessFields)
{
    const TableInfo table{.schema = "s", .name = "t", .columns = {{"a", "int"}, {"b", "int", true}}};
    const ImportFile file("a.csv", "\r\n\r\n,a,b,c\r\n0,1,\\N,3\r\n");
    const auto script = [&](const ImportOptions &options) {
        return ShellScript::importTable(options.import(file, table), 1);
    };
    EXPECT_TRUE(file.escapesWithBackslash());
    EXPECT_FALSE(ImportFile("a.csv", "path\nC:\\New,\\Notes\n").escapesWithBackslash());

    EXPECT_EQ(ImportOptions().missingColumns(file, table), QStringList{"c"});
    EXPECT_THAT(script({}), testing::AllOf(Has(R"("columns":[1,"a",3,"c"])"), Has(R"("decodeColumns":{"b":)"),
                                           Has(R"("skipRows":3)"), Has(R"("fieldsEscapedBy":"")")));
    EXPECT_THAT(
        script({.skipHeader = false, .backslashEscapes = true}),
        testing::AllOf(Has(R"("skipRows":0)"), testing::Not(Has("olumns")), testing::Not(Has("fieldsEscapedBy"))));
}

} // namespace
} // namespace tovra::test
