#include "TovraCore/MySQLShell/ShellScript.h"

#include "tests/support/Test.h"

using namespace tovra;
using namespace testing;
using test::Has;

TEST(ShellScript, NamesCannotBreakOutOfTheirLiterals)
{
    const BackupScope scope{BackupScope::Tables{"a\"); evil(\"%2", {"b\\", "c\n😀"}}};
    const DumpOptions options{.threads = 3, .compressionLevel = 3, .excludeTables = {"a.b"}};
    EXPECT_EQ(ShellScript::dump(scope, "/var/dumps/x", options, std::nullopt),
              R"(const opts = {"bytesPerChunk":"64M","checksum":true,"compression":"zstd;level=3","consistent":true,)"
              R"js("showProgress":true,"skipConsistencyChecks":false,"threads":3,"triggers":true};
try {
  util.dumpTables("a\"); evil(\"%2", ["b\\","c\n😀"], "/var/dumps/x", opts);
  println("TOVRA_RESULT_OK");
} catch (e) {
  println("TOVRA_ERROR " + (e.message || String(e)));
  throw e;
}
)js");
}

TEST(ShellScript, EachScopeGetsOnlyTheOptionsItsUtilityKnows)
{
    const DumpOptions options{.compression = Compression::none,
                              .bytesPerChunk = "",
                              .includeEvents = false,
                              .maxRate = "5M",
                              .excludeTables = {"a.b"}};
    const auto common = AllOf(Has(R"("chunking":false,"compression":"none")"), Not(Has("bytesPerChunk")),
                              Has(R"("events":false,"excludeTables":["a.b"],"maxRate":"5M","routines":true)"));
    EXPECT_THAT(ShellScript::dump({BackupScope::Schemas{{"a"}}}, "to", options, std::nullopt),
                AllOf(common, Has(R"(util.dumpSchemas(["a"], "to", opts))"), Not(Has("users")), Not(Has("s3"))));
    EXPECT_THAT(ShellScript::dump({}, "to", options, CloudTarget{.bucket = "b"}),
                AllOf(common, Has(R"(util.dumpInstance("to", opts))"), Has(R"("users":true)"),
                      Has(R"("s3BucketName":"b","s3Region":"us-east-1")")));
}

TEST(ShellScript, LoadsAndImportsLeaveOutEmptyChoices)
{
    EXPECT_THAT(ShellScript::load("from", "/p", {.threads = 2}, std::nullopt),
                Has(R"({"analyzeTables":"on","deferTableIndexes":"all","handleGrantErrors":"ignore",)"
                    R"("ignoreExistingObjects":false,"ignoreVersion":false,"loadUsers":false,"progressFile":"/p",)"
                    R"("resetProgress":false,"showProgress":true,"skipBinlog":true,"threads":2})"));
    EXPECT_THAT(ShellScript::importTable({"/f", "s", "t", "csv", true}, 0),
                Has(R"({"dialect":"csv","replaceDuplicates":false,"schema":"s","showProgress":true,"skipRows":1,)"
                    R"("table":"t","threads":1})"));
}
