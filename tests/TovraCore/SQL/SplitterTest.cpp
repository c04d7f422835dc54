#include "TovraCore/SQL/Splitter.h"

#include "tests/support/Test.h"

#include <map>

using namespace tovra;

namespace {

QString texts(const QString &script, bool backslashEscapes = true)
{
    QStringList texts;
    for (const SQL::Statement &statement : SQL::split(script, backslashEscapes))
        texts << statement.text;
    return texts.join('|');
}

} // namespace

TEST(Splitter, CutsAtDelimitersAndBlankLines)
{
    const std::pair<QString, QString> cases[] = {
        {"SELECT 1;; -- note", "SELECT 1"},
        {"SELECT 'a;b'; SELECT `x;y` /* ; */", "SELECT 'a;b'|SELECT `x;y` /* ; */"},
        {"SELECT (1; 2)", "SELECT (1|2)"},
        {"SELECT 1--1; SELECT 2", "SELECT 1--1|SELECT 2"},
        {"/*!40101 SET NAMES utf8 */; /* plain */;", "/*!40101 SET NAMES utf8 */"},
        {"SELECT 1\r\n  \t\r\nSELECT 2", "SELECT 1|SELECT 2"},
        {"SELECT 1\n\n-- apart\n\n-- next\nSELECT 2\n\n-- end", "SELECT 1|-- next\nSELECT 2"},
        {"WITH c AS (SELECT 1) SELECT * FROM c\n\nSELECT 2", "WITH c AS (SELECT 1) SELECT * FROM c|SELECT 2"},
        {"EXPLAIN SELECT 1\n\nDESC t\n\nSELECT 2", "EXPLAIN SELECT 1|DESC t|SELECT 2"},
        {"CREATE TABLE event (a INT)\n\nDROP TABLE x", "CREATE TABLE event (a INT)|DROP TABLE x"},
        {"SELECT * FROM t ORDER BY a\n\nWITH c AS (SELECT 1) SELECT * FROM c\n\nLOCK TABLES t READ\n\nDESC t",
         "SELECT * FROM t ORDER BY a|WITH c AS (SELECT 1) SELECT * FROM c|LOCK TABLES t READ|DESC t"},
        {"SELECT 1\n\nWITH RECURSIVE c (n) AS (SELECT 1) SELECT n FROM c",
         "SELECT 1|WITH RECURSIVE c (n) AS (SELECT 1) "
         "SELECT n FROM c"},
        {"INSERT INTO t VALUES (1)\n\nSELECT 2", "INSERT INTO t VALUES (1)|SELECT 2"},
        {"SELECT 1\n\nSELECT 2 UNION SELECT 3", "SELECT 1|SELECT 2 UNION SELECT 3"},
        {"\n\nSELECT 2 UNION SELECT 3\n\n\n\nSELECT 4 UNION SELECT 5",
         "SELECT 2 UNION SELECT 3|SELECT 4 UNION SELECT 5"},
        {"  delimiter $$\r\nBEGIN\n\nSELECT 1;\nEND$$\nDELIMITER ;\nSELECT 2;", "BEGIN\n\nSELECT 1;\nEND|SELECT 2"},
        {"SELECT 1\nDELIMITER //\nSELECT 2//x delimiter ;\nDELIMITER \n", "SELECT 1|SELECT 2|x delimiter ;\nDELIMITER"},
    };
    for (const auto &[script, expected] : cases)
        EXPECT_EQ(texts(script), expected);
    EXPECT_EQ(texts("SELECT 'c:\\'; SELECT 2", false), "SELECT 'c:\\'|SELECT 2");
}

TEST(Splitter, TakesTheDelimiterAsItStands)
{
    // As binary-log output writes it, and ones that read as a string or a comment.
    const std::pair<QString, QString> cases[] = {
        {"DELIMITER /*!*/;\nSET @a = 1/*!*/;\nSELECT 2/*!*/;\nDELIMITER ;\nSELECT 3;", "SET @a = 1|SELECT 2|SELECT 3"},
        {"DELIMITER 'abcd'\nSELECT 1'abcd'\nSELECT 'x' 'abcd' SELECT 2", "SELECT 1|SELECT 'x'|SELECT 2"},
        {"DELIMITER --\nSELECT 1--\nSELECT 2 --", "SELECT 1|SELECT 2"},
        {"DELIMITER #\nSELECT 1#SELECT 2", "SELECT 1|SELECT 2"},
    };
    for (const auto &[script, expected] : cases)
        EXPECT_EQ(texts(script), expected) << script;
}

TEST(Splitter, KeepsAnUnfinishedStatementWhole)
{
    for (const char *script : {
             "SELECT *\nFROM t\n\nWHERE a = 1",
             "SELECT 1 UNION\n\nSELECT 2",
             "SELECT (1\n\nSELECT 2)",
             "WITH c AS (SELECT 1)\n\nSELECT * FROM c",
             "CREATE PROCEDURE p()\n\nSELECT 1",
             "BEGIN\n\nSELECT 1",
             "EXPLAIN\n\nDELETE FROM t",
             "EXPLAIN FORMAT = JSON -- why\n\nDELETE FROM t",
             "EXPLAIN WITH c AS (SELECT 1)\n\nDELETE FROM t",
             "CREATE OR REPLACE DEFINER=`a`@`%` TRIGGER g BEFORE INSERT ON t FOR EACH ROW\n\nDELETE FROM u",
             "CREATE DEFINER=`a`@`%` EVENT e ON SCHEDULE EVERY 1 DAY DO\n\nDELETE FROM t",
             "ALTER EVENT e DO\n\nDELETE FROM t",
             "UPDATE t\n\nSET a = 1",
             "INSERT INTO t (a)\n\nSELECT 1",
             "DELETE FROM t USING\n\ntable1 WHERE a",
             "CREATE TABLE t (\ndelimiter CHAR(1))",
             // Each of these run in pieces would do harm, or something else than was written.
             "CREATE OR REPLACE TABLE keep\n\n(id INT PRIMARY KEY)",
             "GRANT SELECT ON db.* TO u\n\nWITH GRANT OPTION",
             "ALTER TABLE t\n\nDROP COLUMN c",
             "ALTER TABLE t ADD a INT,\n\nRENAME COLUMN b TO c",
             "SELECT a FROM t ORDER BY a\n\nDESC",
             "SELECT a FROM t GROUP BY a\n\nWITH ROLLUP",
             "SELECT a FROM t\n\nLOCK IN SHARE MODE",
             "CREATE TABLE t2\n\nSELECT * FROM t",
             "CREATE TABLE t2 (a INT)\n\nREPLACE SELECT * FROM t",
             "CREATE INDEX i ON t\n\n(a)",
             "CREATE VIEW v AS SELECT * FROM t\n\nWITH CHECK OPTION",
             "SELECT COUNT\n\n(*) FROM t",
             "LOAD DATA INFILE 'x'\n\nREPLACE INTO TABLE t",
         })
        EXPECT_EQ(texts(script), script);
}

TEST(Splitter, RangesIncludeTheSpaceBeforeTheText)
{
    using Statements = std::vector<SQL::Statement>;
    EXPECT_EQ(SQL::split("SELECT 1; SELECT 2"), (Statements{{"SELECT 1", 0, 8}, {"SELECT 2", 9, 9}}));
    EXPECT_EQ(SQL::split("SELECT 1\n\nSELECT 2"), (Statements{{"SELECT 1", 0, 8}, {"SELECT 2", 8, 10}}));
    EXPECT_EQ(SQL::trimmedRange({"SELECT 2", 9, 10}, "SELECT 1; SELECT 2 "), (SQL::Statement{"SELECT 2", 10, 8}));
}

TEST(Splitter, TheCursorNeverTakesAStatementFurtherDown)
{
    const std::pair<QString, QString> cases[] = {
        {"SELECT 1|; DROP TABLE t", "SELECT 1"},
        {"SELECT 1;|\nDROP TABLE t", "SELECT 1"},
        {"SELECT 1; -- note|\nDROP TABLE t", "SELECT 1"},
        {"SELECT 1;\n\n-- no|te\n\nSELECT 2; DROP TABLE t", "SELECT 1"},
        {"SELECT 1;\nDELIM|ITER $$\nDROP TABLE t$$", "SELECT 1"},
        {"DELIM|ITER $$\nSELECT 1$$ DROP TABLE t$$", "SELECT 1"},
        {"SELECT 1; |SELECT 2; DROP TABLE t", "SELECT 2"},
        {"SELECT 1;\n| SELECT 2; DROP TABLE t", "SELECT 2"},
        {"SELECT 1; SELECT 2;\n\n|", "SELECT 2"},
        {"-- only| a comment", "none"},
    };
    for (const auto &[marked, expected] : cases) {
        const auto found = SQL::statement(marked.indexOf('|'), QString(marked).remove('|'));
        EXPECT_EQ(found ? found->text : "none", expected) << marked;
    }
}

TEST(StatementFinder, InAGapTakesTheStatementAfterOnlyPastALineFeed)
{
    const char *scripts[] = {
        "SELECT 1;   SELECT 2",
        "SELECT 1;  \n  SELECT 2;\n",
        "SELECT 1;  -- note\n  SELECT 2",
        "SELECT 1; /* a\nb */ SELECT 2",
        "SELECT 1\n\n  SELECT 2\n \n\n SELECT 3",
        "SELECT 1;   \n\nSELECT 2",
        "SELECT 1; -- x\n\n-- y\n\n SELECT 2",
        "SELECT 1;\nDELIMITER $$\n  SELECT 2$$  SELECT 3$$\n SELECT 4$$",
        "SELECT 1; 'a\nb'",
        "SELECT 1;\n; SELECT 2",
    };
    for (const QString script : scripts) {
        std::vector<SQL::StatementRange> ranges;
        for (SQL::Splitter splitter(script); const auto range = splitter.next();)
            ranges.push_back(*range);
        // The one before, unless a line feed lies between its end and the cursor.
        const auto expected = [&](qsizetype cursor) {
            const auto found = std::ranges::lower_bound(ranges, cursor, {}, &SQL::StatementRange::end);
            if (found == ranges.begin() || found == ranges.end() || cursor < found->location)
                return found == ranges.begin() ? found->location : found[-1].location;
            const bool hasLineFeed = script.sliced(found[-1].end(), cursor - found[-1].end()).contains(u'\n');
            return cursor < found->codeLocation && !hasLineFeed ? found[-1].location : found->location;
        };
        SQL::StatementFinder finder;
        for (qsizetype cursor = 0; cursor <= script.size(); ++cursor)
            EXPECT_EQ(finder.at(cursor, script)->location, expected(cursor)) << script.toStdString() << " " << cursor;
        // The same once the last statements are read again after an edit, without what lies before them.
        for (const SQL::StatementRange &edited : ranges) {
            for (qsizetype cursor = edited.location; cursor <= edited.codeLocation; ++cursor) {
                finder.invalidate(edited.codeLocation);
                EXPECT_EQ(finder.at(cursor, script)->location, expected(cursor))
                    << script.toStdString() << " " << cursor;
            }
        }
    }
}

// A long script read to its end holds a million statements, which an edit near its start would free one by one.
TEST(StatementFinder, HandsOverTheStatementsThatAnEditForgetsNearEitherEnd)
{
    const QString script = QString("SELECT 1;\n").repeated(100);
    std::vector<SQL::StatementRange> ranges;
    for (SQL::Splitter splitter(script); const auto range = splitter.next();)
        ranges.push_back(*range);
    for (const qsizetype edited : {qsizetype(15), script.size() - 15}) {
        SQL::StatementFinder finder;
        ASSERT_TRUE(finder.readTowards(script.size(), script, std::chrono::steady_clock::time_point::max()));
        const std::deque<SQL::StatementRange> forgotten = finder.invalidate(edited);
        // Past the emptied husks of those it keeps, each that the edit reaches or ends just before.
        std::vector<SQL::StatementRange> handed, expected, kept;
        std::ranges::copy_if(forgotten, std::back_inserter(handed),
                             [](const auto &each) { return !each.delimiter.isEmpty(); });
        for (const SQL::StatementRange &range : ranges)
            (range.end() + range.delimiter.size() >= edited ? expected : kept).push_back(range);
        EXPECT_EQ(handed, expected) << edited;
        EXPECT_EQ(finder.knownUpTo(), kept.back().end()) << edited;
        EXPECT_EQ(finder.at(edited, script)->location, expected.front().location) << edited;
    }
}

TEST(StatementFinder, ReadingInShortSlicesGetsThereThoughEachReadsAStatementAgain)
{
    // Each slice's time is up before it starts, as when one statement takes longer to read than a slice.
    const QString script = "SELECT 1;\nINSERT INTO t VALUES " + QString("(1),").repeated(500) + "(2);\nSELECT 3;\n";
    SQL::StatementFinder finder;
    int slices = 1;
    while (!finder.readTowards(script.size(), script, std::chrono::steady_clock::now()) && slices < 10)
        ++slices;
    EXPECT_LE(slices, 4);
    EXPECT_EQ(finder.at(script.size(), script)->codeLocation, script.indexOf("SELECT 3"));
}

TEST(StatementFinder, KnowsAStatementOnlyWhileItNeedNotBeReadAgain)
{
    // The last statement is read again after any edit beyond it, since what follows can change where it ends.
    const QString script = "SELECT 1;\nINSERT INTO t VALUES " + QString("(1),").repeated(5'000) + "(2);\n";
    const qsizetype inLast = script.indexOf("(2)"), inFirst = 3;
    SQL::StatementFinder finder;
    EXPECT_FALSE(finder.knows(inFirst));
    ASSERT_TRUE(finder.readTowards(inLast, script, std::chrono::steady_clock::time_point::max()));
    EXPECT_TRUE(finder.knows(inLast));
    EXPECT_TRUE(finder.knows(inFirst));
    finder.invalidate(script.size());
    EXPECT_TRUE(finder.reaches(inLast));
    EXPECT_FALSE(finder.knows(inLast));
    EXPECT_TRUE(finder.knows(inFirst));
    ASSERT_TRUE(finder.readTowards(inLast, script, std::chrono::steady_clock::time_point::max()));
    EXPECT_TRUE(finder.knows(inLast));
}

TEST(StatementFinder, ALongStatementIsReadAStretchAtATimeThroughEditsBeforeAndBeyondWhereItPaused)
{
    // A dump's INSERT far longer than a slice, with each slice's time up before it starts.
    const QString script =
        "SELECT 1;\nINSERT INTO t VALUES " + QString("(1,'a;b'),").repeated(20'000) + "(2);\nSELECT 3;\n";
    const auto slicesTo = [](SQL::StatementFinder &finder, const QString &text, qsizetype cursor) {
        int slices = 1;
        while (!finder.readTowards(cursor, text, std::chrono::steady_clock::now()) && slices < 10'000)
            ++slices;
        return slices;
    };
    SQL::StatementFinder finder;
    EXPECT_GT(slicesTo(finder, script, script.size()), 4);
    EXPECT_EQ(finder.at(script.indexOf("(2)"), script), SQL::StatementFinder().at(script.indexOf("(2)"), script));

    // After a few slices, an edit moves the script elsewhere in memory: before the pause, or beyond it.
    const qsizetype between = script.indexOf("),(", script.size() / 2) + 1;
    const std::pair<qsizetype, QString> edits[] = {
        {20, "1"}, {between, ";"}, {between, "\n"}, {script.size() - 3, "4"}};
    for (const auto &[position, inserted] : edits) {
        SQL::StatementFinder paused;
        for (int slice = 0; slice < 3; ++slice)
            paused.readTowards(script.size(), script, std::chrono::steady_clock::now());
        const QString edited = QString(script).insert(position, inserted);
        paused.invalidate(position);
        slicesTo(paused, edited, edited.size());
        const qsizetype probe = edited.indexOf("(2)");
        EXPECT_EQ(paused.at(probe, edited), SQL::StatementFinder().at(probe, edited)) << position;
    }
}

TEST(StatementFinder, AQuoteOrCommentThatGoesOnForMegabytesIsReadAStretchAtATime)
{
    // What lies inside reads as code, delimiters included, and an escape or a doubled quote falls at every offset.
    const QString inside = QString("SELECT 1; \\' '' */ ").repeated(20'000), comment = QString(inside).remove("*/");
    // Each with the code that the statement in its middle starts with, and the one at its end.
    const std::tuple<QString, const char *, const char *> cases[] = {
        {"SELECT 0;\nSELECT '" + inside, "SELECT '", "SELECT '"},
        {"SELECT 0;\nSELECT '" + inside + "' AS a;\nSELECT 3;\n", "SELECT '", "SELECT 3"},
        {"SELECT 0;\n/* " + comment + " */ SELECT 2;\nSELECT 3;\n", "SELECT 2", "SELECT 3"},
        {"SELECT 0;\n/*!40101 " + comment + " */;\nSELECT 3;\n", "/*!", "SELECT 3"},
        {"SELECT 0;\n-- " + inside + "\nSELECT 3;\n", "SELECT 3", "SELECT 3"}};
    for (const auto &[script, middle, last] : cases) {
        SQL::StatementFinder finder;
        int slices = 1;
        while (!finder.readTowards(script.size(), script, std::chrono::steady_clock::now()) && slices < 1000)
            ++slices;
        EXPECT_GT(slices, 4) << middle;
        EXPECT_LT(slices, 1000) << middle;
        const std::pair<qsizetype, const char *> expected[] = {
            {3, "SELECT 0"}, {script.size() / 2, middle}, {script.size() - 2, last}};
        for (const auto &[cursor, code] : expected) {
            const auto found = finder.at(cursor, script);
            ASSERT_TRUE(found) << cursor;
            EXPECT_EQ(found->codeLocation, script.indexOf(code)) << middle << " " << cursor;
            EXPECT_EQ(found, SQL::StatementFinder().at(cursor, script)) << middle << " " << cursor;
        }
    }
}

namespace {

/// A script whose marks stand for runs of white space, as it reads with short runs and with long ones: `~` spaces,
/// `^` tabs, `@` line feeds, `%` CR LFs, `&` lines of spaces. A short run holds two lines where a long one holds more.
struct WhiteSpaceRuns
{
    explicit WhiteSpaceRuns(QStringView marked, qsizetype length)
    {
        const std::map<QChar, QString> runs{{u'~', " "}, {u'^', "\t"}, {u'@', "\n"}, {u'%', "\r\n"}, {u'&', "  \n"}};
        for (const QChar unit : marked) {
            const auto run = runs.find(unit);
            const QString shortRun = run == runs.end()             ? QString(unit)
                                     : run->second.contains(u'\n') ? run->second.repeated(2)
                                                                   : run->second;
            for (qsizetype k = 0; k < shortRun.size(); ++k)
                toLong.push_back(longForm.size() + k);
            shortForm += shortRun;
            longForm += run == runs.end() ? shortRun : run->second.repeated(length / run->second.size());
        }
        toLong.push_back(longForm.size());
    }

    /// The statement of the short form at its place in the long one.
    SQL::Statement lengthened(const SQL::Statement &statement) const
    {
        const qsizetype location = toLong[statement.location];
        const qsizetype length = toLong[statement.end()] - location;
        return {longForm.sliced(location, length).trimmed(), location, length};
    }

    QString shortForm;
    QString longForm;
    std::vector<qsizetype> toLong; ///< where each position of the short form lies in the long one
};

} // namespace

TEST(Splitter, ALongRunOfWhiteSpaceSplitsAsAShortOne)
{
    // White space is read a stretch at a time, and a blank line's two line ends can lie stretches apart.
    const char *cases[] = {
        "SELECT 1~FROM t&WHERE a = 1;~SELECT 2;~",
        "SELECT 1&SELECT 2@SELECT 3%SELECT 4^",
        "SELECT 1\n~\nSELECT 2\n^\r\nSELECT 3\r\n~\t\r\n",
        "SELECT 1\n~SELECT 2\r\n^SELECT 3",
        "@~SELECT 1;@",
        "~^@%&",
        "SELECT 1 -- note&SELECT 2~/* c */~\n~\nSELECT 3",
        "SELECT (1&SELECT 2)&INSERT INTO t&VALUES (1)&SELECT 3",
        "DELIMITER $$\nSELECT 1&SELECT 2~$$@DELIMITER ;\nSELECT 3&SELECT 4 -- end~",
        "SELECT 1 /* c */~",
    };
    for (const char *marked : cases) {
        const WhiteSpaceRuns runs(QString(marked), 100'000);
        std::vector<SQL::Statement> expected;
        for (const SQL::Statement &statement : SQL::split(runs.shortForm))
            expected.push_back(runs.lengthened(statement));
        EXPECT_EQ(SQL::split(runs.longForm), expected) << marked;

        // Read in slices whose time is up before they start, each pausing in the white space.
        SQL::StatementFinder finder;
        for (int slices = 0; !finder.readTowards(runs.longForm.size(), runs.longForm, std::chrono::steady_clock::now());
             ++slices)
            ASSERT_LT(slices, 1000) << marked;
        for (const SQL::Statement &statement : expected) {
            const auto found = finder.at(statement.end() - 1, runs.longForm);
            ASSERT_TRUE(found) << marked;
            EXPECT_EQ(found->in(runs.longForm), statement) << marked;
            // Where its text ends is known without reading back through the white space after it.
            EXPECT_EQ(found->textEnd, SQL::trimmedRange(statement, runs.longForm).end()) << marked;
        }
        EXPECT_EQ(finder.at(runs.longForm.size() / 2, runs.longForm),
                  SQL::StatementFinder().at(runs.longForm.size() / 2, runs.longForm))
            << marked;
    }
}
