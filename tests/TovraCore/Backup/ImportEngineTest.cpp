#include "TovraCore/Backup/ImportEngine.h"

#include "TovraCore/Backup/ImportFile.h"
#include "TovraCore/Export/Exporter.h"
#include "TovraCore/Platform/Files.h"
#include "TovraCore/Schema/TableColumns.h"
#include "tests/support/Test.h"
#include "tests/support/TestDatabase.h"

#include <QTemporaryDir>

using namespace tovra;
using namespace testing;
using test::Has;

namespace {

class Import : public Test
{
protected:
    RunRecord run(const QByteArray &content, const RunContext &context = {}) const
    {
        Files::writeAtomically(import.file, content);
        return ImportEngine::run(import, profile, context);
    }

    QTemporaryDir folder;
    test::TestDatabase database{"CREATE TABLE t (id INT PRIMARY KEY, word TEXT)"};
    ConnectionProfile profile = database.profile();
    TableImport import{folder.filePath("it's 😀.csv"), database.name(), "t", "csv", true};
};

} // namespace

TEST_F(Import, FindsTheRowsWhicheverWayTheLinesEnd)
{
    const std::pair<QString, QByteArray> files[] = {
        {"csv", "id,word\r\n1,😀\r\n2,\"a,b\"\r\n"},
        {"csv", "id,word\n1,😀\n2,\"a,b\"\n"},
        {"csv", "id,\"two\nlines\"\r\n1,😀\r\n2,\"a,b\""},
        {"tsv", "id\tword\r\n1\t😀\r\n2\ta,b\r\n"},
        {"tsv", "id\tword\n1\t😀\n2\ta,b\n"},
    };
    for (const auto &[dialect, content] : files) {
        import.dialect = dialect;
        const RunRecord record = run(content);
        EXPECT_EQ(record.message, std::nullopt);
        EXPECT_EQ(record.bytes, content.size());
        EXPECT_THAT(database.rows("SELECT * FROM t"), ElementsAre("1|😀", "2|a,b")) << content.toStdString();
        database.run("DELETE FROM t");
    }
}

TEST_F(Import, ReplacesRowsOnlyWhenAsked)
{
    database.run("INSERT INTO t VALUES (1, 'old')");
    import.skipHeader = false;
    import.columns = {"word", "id"};
    run("new,1\n");
    EXPECT_EQ(database.value("SELECT word FROM t"), "old");
    import.replaceDuplicates = true;
    run("new,1\n");
    EXPECT_EQ(database.value("SELECT word FROM t"), "new");
}

TEST_F(Import, TellsWhyNothingWasImported)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(run("id\n1\n", {stop.get_token()}).status, RunRecord::Status::cancelled);

    profile.readOnly = true;
    EXPECT_THAT(run("id\n1\n").message, Optional(Has("importing writes to the server.")));
    EXPECT_EQ(database.value("SELECT COUNT(*) FROM t"), "0");

    profile.readOnly = false;
    import.table = "missing";
    const RunRecord record = run("id\n1\n");
    EXPECT_EQ(record.status, RunRecord::Status::failed);
    EXPECT_THAT(record.message, Optional(Has("MySQL Error 1146")));
}

TEST_F(Import, AnExportComesBackWithTextThatSpellsNullAsText)
{
    database.run("INSERT INTO t VALUES (1, 'NULL'), (2, NULL), (3, 'null'), (4, ''), (5, '\\\\N')");
    const QString sql = "SELECT id, ISNULL(word), word FROM t";
    const QStringList stored = database.rows(sql);
    const TableInfo table = loadTableColumns(database.client(), database.name(), "t");
    for (const ImportDialect dialect : {ImportDialect::csv, ImportDialect::tsv}) {
        const QString file = folder.filePath("t." + rawValue(dialect));
        Exporter{}.save(dialect == ImportDialect::csv ? ExportFormat::csv : ExportFormat::tsv, database.client(),
                        {database.name(), "t"}, file);
        database.run("DELETE FROM t");
        // As the import sheet does.
        const ImportFile head = ImportFile::read(file);
        const ImportOptions options{.dialect = dialect, .backslashEscapes = head.escapesWithBackslash()};
        const RunRecord record = ImportEngine::run(options.import(head, table), profile);
        EXPECT_EQ(record.status, RunRecord::Status::succeeded) << record.message.value_or("");
        // CSV has no way to tell empty text from NULL, and reads it as NULL.
        QStringList expected = stored;
        if (dialect == ImportDialect::csv)
            expected[3] = "4|1|NULL";
        EXPECT_EQ(database.rows(sql), expected) << Files::read(file).toStdString();
        database.run("DELETE FROM t; INSERT INTO t VALUES (1, 'NULL'), (2, NULL), (3, 'null'), (4, ''), (5, '\\\\N')");
    }
}

TEST_F(Import, SaysHowManyRowsItSkippedAndReplaced)
{
    database.run("INSERT INTO t VALUES (1, 'old')");
    const RunRecord skipped = run("id,word\n1,dup\n2,new\n");
    EXPECT_EQ(skipped.status, RunRecord::Status::succeeded);
    EXPECT_THAT(skipped.message, Optional(Has("1 of 2 rows imported, 1 skipped as duplicate or invalid")));
    EXPECT_THAT(database.rows("SELECT * FROM t"), ElementsAre("1|old", "2|new"));

    import.replaceDuplicates = true;
    EXPECT_EQ(run("id,word\n1,dup\n3,new\n").message, std::nullopt);
    EXPECT_THAT(database.rows("SELECT * FROM t"), ElementsAre("1|dup", "2|new", "3|new"));
}
