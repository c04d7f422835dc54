#include "Tovra/Sidebar/ExportSheet.h"
#include "TovraCore/Platform/Files.h"
#include "tests/Tovra/Sidebar/SidebarFixture.h"

#include <QTemporaryDir>

namespace tovra::test {
namespace {

class ExportImport : public SidebarFixture
{
protected:
    static QString preview(Sheet *sheet) { return find<TextArea>(sheet, "preview")->toPlainText(); }

    void save(Sheet *sheet, const QString &name)
    {
        clickOnceEnabled(sheet, "Save…");
        chooseFiles({folder.filePath(name)});
    }

    QPointer<Sheet> openImport(const QString &table, const QString &file)
    {
        QPointer<Sheet> sheet = openSheet(table, "Import CSV…");
        click(sheet, "Choose…");
        chooseFiles({folder.filePath(file)});
        EXPECT_TRUE(shows(sheet, file));
        return sheet;
    }

    QTemporaryDir folder;
};

TEST_F(ExportImport, WhatWasExportedImportsAgainWithEveryRow)
{
    database.run(R"(
        CREATE TABLE source (id BINARY(4) PRIMARY KEY, hidden INT INVISIBLE, email VARCHAR(40) UNIQUE, born DATE,
            score INT, flags BIT(9), twice INT AS (score * 2), `a, "b"` JSON, note TEXT NOT NULL) CHARSET utf8mb4;
        CREATE TABLE target LIKE source;
        INSERT INTO source (id, email, born, score, flags, `a, "b"`, note) VALUES
            (x'FF000001', NULL, NULL, NULL, NULL, NULL, 'C:\\temp\\'),
            (x'FF000002', NULL, '1815-12-10', 0, b'100000001', '{"say": "\\"hi\\""}', 'two\nlines,\r\n"quoted"\t😀'),
            ('text', 'ada@example.com', NULL, -5, b'0', '[]', '');
        INSERT INTO source (id, note) SELECT UNHEX(HEX(0x80000000 + seq)), seq FROM seq_1_to_997)");
    launch();
    const auto rows = [&](const QString &table) {
        return database.rows(R"(SELECT HEX(id), email, born, score, flags + 0, twice, `a, "b"`, note FROM )" + table
                             + " ORDER BY id");
    };

    for (const auto &[format, file, dialect] : {std::tuple{"CSV", "source.csv", "CSV (Unix line endings)"},
                                                {"TSV (spreadsheet paste)", "source.tsv", "TSV"}}) {
        database.run("TRUNCATE target");
        QPointer<Sheet> sheet = openSheet("source", "Export…");
        pick(find(sheet, "format"), format);
        save(sheet, file);
        ASSERT_TRUE(toasts(QString("Exported 1000 rows to ") + file));

        sheet = openImport("target", file);
        EXPECT_EQ(find<Picker>(sheet, "format")->currentText(), dialect);
        EXPECT_THAT(visibleText(sheet), testing::Not(Has("Not in table")));
        clickOnceEnabled(sheet, "Import");
        // The import goes on in the Activity tab, which the sheet leaves open.
        ASSERT_TRUE(app->session().selectedTab());
        EXPECT_EQ(app->session().selectedTab()->kind, WorkspaceTab::Kind::backups);
        EXPECT_EQ(app->session().sections().backup, BackupSection::history);
        ASSERT_TRUE(toasts("Import finished"));
        EXPECT_EQ(rows("target"), rows("source")) << format;
        app->session().openDataWorkspace();
    }
}

TEST_F(ExportImport, TheImportSheetFollowsTheFileAndItsOptions)
{
    database.run("CREATE TABLE t (b VARCHAR(9), a INT PRIMARY KEY); INSERT INTO t VALUES ('old', 1)");
    Files::writeAtomically(folder.filePath("other.csv"), "a,b,nickname,shoe size\r\n");
    Files::writeAtomically(folder.filePath("frame.csv"), "\xEF\xBB\xBF\r\n,a,b\r\n0,1,new\r\n1,2,\\N\r\n");
    launch();

    QPointer<Sheet> sheet = openSheet("t", "Import CSV…");
    EXPECT_FALSE(button(sheet, "Import")->isEnabled());
    snapshot(sheet, "import-empty");
    press("Esc");
    sheet = openImport("t", "other.csv");
    EXPECT_THAT(visibleText(sheet), Has("Not in table: nickname, shoe size"));
    snapshot(sheet, "import");
    click(sheet, "Match columns by header names");
    EXPECT_THAT(visibleText(sheet), testing::Not(Has("Not in table")));
    press("Esc");

    sheet = openImport("t", "frame.csv");
    click(sheet, "Replace rows with duplicate keys");
    clickOnceEnabled(sheet, "Import");
    ASSERT_TRUE(toasts("Import finished"));
    EXPECT_THAT(database.rows("SELECT a, b FROM t ORDER BY a"), testing::ElementsAre("1|new", "2|NULL"));
}

TEST_F(ExportImport, AnImportThatSkipsRowsSaysHowManyInTheToast)
{
    database.run("CREATE TABLE t (a INT PRIMARY KEY, b TEXT); INSERT INTO t VALUES (1, 'old')");
    Files::writeAtomically(folder.filePath("twice.csv"), "a,b\n1,new\n2,new\n");
    launch();
    clickOnceEnabled(openImport("t", "twice.csv"), "Import");
    ASSERT_TRUE(toasts("Import finished — Import twice.csv → t. 1 of 2 rows imported, 1 skipped as duplicate or "
                       "invalid"));
    snapshot(app->window(), "import-skipped");
    EXPECT_THAT(database.rows("SELECT * FROM t"), testing::ElementsAre("1|old", "2|new"));
}

TEST_F(ExportImport, ThePreviewFollowsTheOptionsAndACopyHoldsEveryRow)
{
    database.loadSample();
    launch();
    const QString count = database.value("SELECT COUNT(*) FROM customers");
    QPointer<Sheet> sheet = openSheet("customers", "Export…");
    ASSERT_TRUE(eventually([&] { return find<Label>(sheet, "rowCount")->text() == count; }));
    EXPECT_EQ(preview(sheet).count('\n'), 26);
    EXPECT_TRUE(preview(sheet).startsWith("id,name,email") && preview(sheet).endsWith("\n…"));
    snapshot(sheet, "export");

    pick(find(sheet, "format"), "Excel (.xlsx)");
    EXPECT_FALSE(button(sheet, "Copy to Clipboard")->isEnabled());
    pick(find(sheet, "format"), "SQL INSERT");
    EXPECT_EQ(preview(sheet).count("INSERT INTO"), 1);
    pick(find(sheet, "insertBatch"), "1");
    EXPECT_EQ(preview(sheet).count("INSERT INTO"), 25);
    click(sheet, "Copy to Clipboard");
    ASSERT_TRUE(toasts("Copied " + count + " rows as SQL INSERT"));
    EXPECT_EQ(clipboard().count("INSERT INTO"), count.toInt());
    EXPECT_EQ(topSheet(), nullptr);

    TableRows loaded{QueryResult::fromText({"n"}, {{"1"}, {std::nullopt}})};
    loaded.result.truncated = true;
    (new ExportSheet(app->window(), ExportRequest::rows("Export result", loaded)))->open();
    sheet = awaitSheet();
    EXPECT_THAT(visibleText(sheet), testing::AllOf(Has("No source table"), Has("Only the first 2 rows")));
    EXPECT_THAT(preview(sheet), Has("INSERT INTO `table_name`"));
    snapshot(sheet, "export-result");
}

TEST_F(ExportImport, AnExportThatReachesTheLimitSaysSoInSheetAndToast)
{
    database.run("CREATE TABLE t SELECT seq FROM seq_1_to_41");
    launch();
    (new ExportSheet(app->window(), ExportRequest::table(session(), {database.name(), "t"}), 40))->open();
    QPointer<Sheet> sheet = awaitSheet();
    ASSERT_TRUE(shows(sheet, "at most 40 rows"));
    save(sheet, "t.csv");
    ASSERT_TRUE(toasts("Exported 40 rows to t.csv. Only the first 40 rows were read"));
    ASSERT_TRUE(sheet);
    ASSERT_EQ(topSheet(), sheet);
    EXPECT_THAT(visibleText(sheet), Has("Only the first 40 rows were read"));
}

TEST_F(ExportImport, AFailureIsShownAndCancelStopsTheQueryAndKeepsTheOldFile)
{
    database.run("CREATE TABLE gone (id INT); CREATE TABLE pause (seconds INT); INSERT INTO pause VALUES (0);"
                 "CREATE VIEW slow AS SELECT SLEEP(seconds) AS slept FROM pause");
    Files::writeAtomically(folder.filePath("slow.csv"), "earlier");
    launch();
    database.run("DROP TABLE gone");
    QPointer<Sheet> sheet = openSheet("gone", "Export…");
    EXPECT_TRUE(shows(sheet, "doesn't exist"));
    EXPECT_FALSE(button(sheet, "Save…")->isEnabled());
    snapshot(sheet, "export-error");
    press("Esc");

    sheet = openSheet("slow", "Export…");
    ASSERT_TRUE(eventually([&] { return !preview(sheet).isEmpty(); }));
    database.run("UPDATE pause SET seconds = 600");
    save(sheet, "slow.csv");
    const auto sleeping = [&] {
        return database.value("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                              "WHERE DB = DATABASE() AND STATE = 'User sleep'")
               == "1";
    };
    ASSERT_TRUE(eventually(sleeping));
    snapshot(sheet, "export-running");
    click(sheet, "Cancel");
    EXPECT_TRUE(eventually(
        [&] { return !sleeping() && QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size() == 1; }));
    EXPECT_EQ(Files::read(folder.filePath("slow.csv")), "earlier");
}

} // namespace
} // namespace tovra::test
