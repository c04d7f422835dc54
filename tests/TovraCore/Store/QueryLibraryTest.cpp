#include "TovraCore/Store/QueryLibrary.h"

#include "TovraCore/Platform/Files.h"
#include "TovraCore/Platform/TovraPaths.h"
#include "tests/support/Test.h"

namespace tovra::test {

using testing::ElementsAre;
using testing::Field;

namespace {

struct Library
{
    Library(const QStringList &queryFolders, QStringList explicitFolders) : folders(std::move(explicitFolders))
    {
        for (const QString &folder : queryFolders)
            snippets.push_back({.folder = folder});
    }

    /// The queries' folders, then the explicit ones.
    QString picture() const
    {
        QStringList filed;
        for (const Snippet &snippet : snippets)
            filed << snippet.folder;
        return filed.join(',') + " | " + folders.join(',');
    }

    std::vector<Snippet> snippets;
    QStringList folders;
};

} // namespace

TEST(QueryHistory, ARerunReplacesItsEarlierEntryOnTheSameConnection)
{
    const QUuid here = QUuid::createUuid();
    const QDateTime time = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const QueryHistory::Entries before{
        {.sql = "select 1", .connectionID = here, .ranAt = time},
        {.sql = "SELECT 1", .connectionID = QUuid::createUuid(), .ranAt = time},
        {.sql = " SELECT \n 1 ;", .connectionID = here, .error = "No.", .favoriteName = "One"}};
    QueryHistoryEntry rerun{.sql = "SELECT 1", .connectionID = here, .ranAt = time, .rows = 1};
    const auto after = QueryHistory::record(rerun, before);

    rerun.id = before[2].id;
    rerun.favoriteName = "One";
    EXPECT_THAT(after, ElementsAre(rerun, before[0], before[1]));
    EXPECT_EQ(QueryHistory::load(), after);
    EXPECT_THAT(QueryHistory::search(after, "oNE"), ElementsAre(rerun));
    EXPECT_EQ(QueryHistory::search(after, "Select").size(), 3);
}

TEST(QueryHistory, TwoTextsAreOneStatementExactlyWhenTheirNormalFormsAre)
{
    const std::tuple<QString, QString, bool> cases[] = {
        {"SELECT  1", "SELECT 1", true},
        {" SELECT\t\n1 ;; ", "SELECT 1", true},
        {"SELECT 'x  y'", "SELECT 'x y'", true},
        {QString("a") + QChar(0x2028) + "b", "a\u00A0b", true},
        {";;", " ", true},
        {"", ";", true},
        {"select 1", "SELECT 1", false},
        {"SELECT 12", "SELECT 1 2", false},
        {"SELECT 1", "SELECT 1 2", false},
        {"SELECT 1", "SELECT", false},
        {"a;b", "a ; b", false},
        {";a", "a", true},
        {"SELECT 1 -- ;", "SELECT 1 --", true},
    };
    const QUuid here = QUuid::createUuid();
    for (const auto &[first, second, same] : cases) {
        ASSERT_EQ(QueryHistory::normalized(first) == QueryHistory::normalized(second), same)
            << first << " | " << second;
        const QueryHistory::Entries history = QueryHistory::adding({.sql = first, .connectionID = here}, {});
        // Both orders, within one run and across two.
        EXPECT_EQ(QueryHistory::adding({.sql = second, .connectionID = here}, history).size(), same ? 1 : 2)
            << first << " | " << second;
        EXPECT_EQ(
            QueryHistory::addingAll({{.sql = second, .connectionID = here}, {.sql = first, .connectionID = here}}, {})
                .size(),
            same ? 1 : 2)
            << first << " | " << second;
    }
}

TEST(QueryHistory, AFileCutOffWhileItWasWrittenKeepsTheRunsBeforeTheCut)
{
    const QueryHistory::Entries runs{{.sql = "SELECT '}]'", .error = "\"quoted\\\" }"},
                                     {.sql = "SELECT 2", .rows = 2},
                                     {.sql = "SELECT '{[' AS \"}\"", .favoriteName = "Third"}};
    QueryHistory::save(runs);
    const QString path = TovraPaths::child("query-history.json");
    const QByteArray whole = Files::read(path);
    const qsizetype second = whole.indexOf("SELECT 2"), third = whole.indexOf("{[");
    const std::pair<qsizetype, size_t> cuts[] = {
        {third, 2}, {whole.lastIndexOf('}'), 2}, {whole.lastIndexOf('}') + 1, 3}, {second, 1}, {1, 0}, {0, 0}};
    for (const auto &[cut, kept] : cuts) {
        Files::writeAtomically(path, whole.left(cut));
        EXPECT_THAT(QueryHistory::load(), testing::ElementsAreArray(runs.begin(), runs.begin() + kept)) << cut;
    }

    const auto setAside = [] { return QDir(TovraPaths::root()).entryList({"query-history.json.damaged-*"}).size(); };
    const qsizetype setAsideBefore = setAside();
    Files::writeAtomically(path, whole.left(third));
    const auto after = QueryHistory::record({.sql = "SELECT 4"}, QueryHistory::load());
    EXPECT_EQ(QueryHistory::load(), after);
    ASSERT_EQ(after.size(), 3);
    EXPECT_EQ(after[2], runs[1]);
    // What was cut off is kept beside it for rescue by hand.
    EXPECT_EQ(setAside(), setAsideBefore + 1);

    // A whole file with a damaged entry is no cut-off write.
    Files::writeAtomically(path, R"([{"id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "sql": "SELECT 1"}])");
    EXPECT_THAT(QueryHistory::load(), testing::IsEmpty());
}

TEST(QueryHistory, DropsTheOldestButNeverAFavourite)
{
    QueryHistory::Entries history(QueryHistory::limit);
    history.push_back({.favoriteName = ""});
    const auto after = QueryHistory::adding({.sql = "new"}, history);
    ASSERT_EQ(after.size(), history.size());
    EXPECT_EQ(after.back(), history.back());
    EXPECT_EQ(after[QueryHistory::limit - 1], history[QueryHistory::limit - 2]);
}

TEST(QueryHistory, ALongRunBringsItsLastStatementsAndPushesOutNoMoreThanThose)
{
    QueryHistory::Entries history;
    for (int i = 0; i < QueryHistory::limit; ++i)
        history.push_back({.sql = "SELECT " + QString::number(i)});
    history.insert(history.begin() + 5, {.sql = "SELECT 'kept'", .favoriteName = "Kept"});
    QueryHistory::Entries run;
    for (int i = 0; i < 22'916; ++i)
        run.push_back({.sql = "SET @n = " + QString::number(i)});

    const auto after = QueryHistory::addingAll(run, history);
    ASSERT_EQ(after.size(), QueryHistory::limit + 1);
    EXPECT_EQ(after.front().sql, "SET @n = 22915");
    EXPECT_EQ(after[QueryHistory::perRun - 1].sql, "SET @n = 22816");
    EXPECT_EQ(after[QueryHistory::perRun].sql, "SELECT 0");
    EXPECT_EQ(after.back().sql, "SELECT " + QString::number(QueryHistory::limit - QueryHistory::perRun - 1));
    EXPECT_TRUE(std::ranges::any_of(after, [](const auto &entry) { return entry.favoriteName == "Kept"; }));
}

/// Runs that waited together go in as they would have one by one: each finds its earlier run wherever it stands,
/// also among statements whose texts begin and end alike, and whether there are few runs or many.
TEST(QueryHistory, RunsAddedTogetherEndAsWhenAddedInTurn)
{
    const QUuid here = QUuid::createUuid(), there = QUuid::createUuid();
    const auto statement = [](int n) {
        return QString("SELECT a, b, c, d, e, f, g, h, i FROM t WHERE x = %1 ORDER BY a, b, c, d, e, f, g LIMIT 10")
            .arg(n % 7);
    };
    QueryHistory::Entries history;
    for (int i = 0; i < 30; ++i)
        history.push_back({.sql = statement(i), .connectionID = i % 2 ? here : there});
    history.push_back({.sql = statement(1), .connectionID = here, .favoriteName = "Kept"});
    history.push_back({.sql = "SELECT 1", .connectionID = here});

    for (const int count : {1, 3, 16, 17, 200}) {
        std::vector<QueryHistory::Entries> runs;
        for (int i = 0; i < count; ++i) {
            runs.push_back(
                {{.sql = "  " + statement(i * 3).replace(" ", "\n "), .connectionID = i % 3 ? here : there}});
            if (i % 4 == 0)
                runs.back().push_back({.sql = "SELECT " + QString::number(i % 5), .connectionID = here});
        }
        QueryHistory::Entries inTurn = history;
        for (const QueryHistory::Entries &run : runs)
            inTurn = QueryHistory::addingAll(run, inTurn);
        EXPECT_EQ(QueryHistory::addingRuns(runs, history), inTurn) << count;
    }
}

TEST(QueryHistory, TellsFavouritesFromTextThatNamesThem)
{
    const std::pair<QueryHistory::Entries, bool> cases[] = {
        {{}, false},
        {{{.sql = "SELECT 1"}}, false},
        {{{.sql = "SELECT '\"favoriteName\": 1'", .schema = "favoriteName", .error = "favoriteName"}}, false},
        {{{.sql = "SELECT 1"}, {.sql = "SELECT 2", .favoriteName = ""}}, true},
    };
    for (const auto &[entries, hasFavourites] : cases) {
        QueryHistory::save(entries);
        EXPECT_EQ(QueryHistory::hasFavourites(), hasFavourites) << entries.size();
    }
    Files::writeAtomically(TovraPaths::child("query-history.json"),
                           R"([{"id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "favoriteName"  :  null}])");
    EXPECT_FALSE(QueryHistory::hasFavourites());
    QFile::remove(TovraPaths::child("query-history.json"));
    EXPECT_FALSE(QueryHistory::hasFavourites());
}

TEST(QueryLibrary, BuildsTheTreeFromQueriesAndExplicitFolders)
{
    EXPECT_EQ(QueryLibrary::normalize(" a / /\tb c\t/ "), "a/b c");
    EXPECT_EQ(QueryLibrary::name("a/b/c/"), "c");
    EXPECT_EQ(QueryLibrary::name(""), "");

    const Library library({"a/b/c", ""}, {" x ", "B", "a/d"});
    const QStringList tree = QueryLibrary::allFolders(library.snippets, library.folders);
    EXPECT_THAT(tree, ElementsAre("a", "a/b", "a/b/c", "a/d", "B", "x"));
    EXPECT_THAT(QueryLibrary::children("a", tree), ElementsAre("a/b", "a/d"));
    EXPECT_THAT(QueryLibrary::children("", tree), ElementsAre("a", "B", "x"));
}

TEST(QueryLibrary, MovesAndDeletesFoldersWithoutLosingAQuery)
{
    const Library start({"a", "a/b/c", "ab"}, {"z", "a", "a/b"});
    const std::tuple<const char *, const char *, QString> moves[] = {
        {"a", "n", "n,n/b/c,ab | n,n/b,z"}, {"a/b", "a", "a,a/c,ab | a,z"}, {"a", "a/b", start.picture()},
        {"a", " a/ ", start.picture()},     {"", "n", start.picture()},     {"a", "/", start.picture()},
    };
    for (const auto &[from, to, expected] : moves) {
        Library library = start;
        EXPECT_EQ(QueryLibrary::moveFolder(from, to, library.snippets, library.folders), expected != start.picture());
        EXPECT_EQ(library.picture(), expected);
    }
    for (const auto &[path, expected] :
         {std::pair{"a", ",b/c,ab | b,z"}, {"a/b", "a,a/c,ab | a,z"}, {"", "a,a/b/c,ab | a,a/b,z"}}) {
        Library library = start;
        QueryLibrary::deleteFolder(path, library.snippets, library.folders);
        EXPECT_EQ(library.picture(), expected);
    }
}

TEST(QueryLibrary, ShowsTheFirstLineThatIsNotBlankAndOfALongOneItsStart)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const std::pair<QString, QString> cases[] = {
        {"\n  \t SELECT 1  \r\n  FROM t", "SELECT 1"},
        {"", ""},
        {" \n\t ", ""},
        {QString("a") + QChar(0x2028) + "b", "a"},
        {QChar(0x85) + QString(" a") + QChar(0x85) + "b", "a"},
        {"x" + QString(" y").repeated(5'000'000), "x" + QString(" y").repeated(499) + " "},
        {QString("x").repeated(999) + emoji, QString("x").repeated(999)},
    };
    for (const auto &[sql, line] : cases)
        EXPECT_EQ(QueryLibrary::firstLine(sql), line.trimmed()) << sql.left(40);
}

TEST(QueryLibrary, FindsAFreeNameWithinTheFolder)
{
    const std::vector<Snippet> snippets{{.name = "query"}, {.name = "QUERY 2"}, {.name = "Query 3", .folder = "other"}};
    EXPECT_EQ(QueryLibrary::uniqueName("Query", "", snippets), "Query 3");
    EXPECT_EQ(QueryLibrary::uniqueName("Query", "", snippets, snippets[0].id), "Query");
}

TEST(QueryLibrary, TurnsEachFavouriteStatementIntoOneSavedQuery)
{
    QueryHistory::Entries history{
        {.sql = "A", .favoriteName = "First"}, {.sql = "A", .favoriteName = "Again"}, {.sql = "B"}};
    std::vector<Snippet> snippets;
    EXPECT_EQ(QueryLibrary::migrateFavorites(history, snippets), 1);
    EXPECT_THAT(snippets,
                ElementsAre(testing::AllOf(Field(&Snippet::name, "First"), Field(&Snippet::folder, "Favourites"))));
    EXPECT_THAT(history, testing::Each(Field(&QueryHistoryEntry::favoriteName, std::nullopt)));
}

TEST(Snippet, ReadsARecordFromBeforeThereWereFolders)
{
    TovraPaths::ensure();
    Files::writeAtomically(Snippet::store().path(), R"([{"id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "name": "N",
                                                         "sql": "SELECT :b, :a", "created": "2024-05-01T10:20:30Z"}])");
    const auto snippets = Snippet::store().load();
    EXPECT_EQ(snippets.at(0).updated, snippets.at(0).created);
    EXPECT_THAT(snippets.at(0).parameters(), ElementsAre("b", "a"));
    Snippet::store().save(snippets);
    EXPECT_EQ(Snippet::store().load(), snippets);
}

} // namespace tovra::test
