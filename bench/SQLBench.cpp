#include "TovraCore/Catalog/CatalogLoading.h"
#include "TovraCore/Completion/CompletionEngine.h"
#include "TovraCore/SQL/Reading.h"
#include "TovraCore/SQL/Rules.h"
#include "bench/Benchmark.h"
#include "bench/ReferenceClient.h"
#include "tests/support/TestDatabase.h"

namespace tovra::bench {

namespace {

/// How much longer a script of 10 MB takes than one of 1 MB.
double splitGrowth(const QString &piece)
{
    const QString small = piece.repeated(1'000'000 / piece.size());
    const QString large = small.repeated(10);
    // Both sides run equally long and fill as much memory. Otherwise only the large one is interrupted on a busy
    // machine, and only it pays for fresh pages.
    constexpr int repeats = 10;
    const auto splitSmall = [&] {
        std::vector<std::vector<SQL::Statement>> results;
        for (int i = 0; i < repeats; ++i)
            results.push_back(SQL::split(small));
    };
    return repeats
           * timeRatio(
               9, [&] { SQL::split(large); }, splitSmall);
}

/// How much longer the rules that judge every statement take for a statement ten times as long. `statement` gives
/// one of about the length asked for.
double rulesGrowth(const std::function<QString(qsizetype)> &statement, qsizetype length)
{
    const QString small = statement(length), large = statement(10 * length);
    const auto judge = [](const QString &sql) {
        SQL::risk(sql);
        SQL::readOnlyViolation(sql);
        SQL::applyingDefaultLimit(sql, 1000);
    };
    constexpr int repeats = 10;
    return repeats
           * timeRatio(
               5, [&] { judge(large); },
               [&] {
                   for (int i = 0; i < repeats; ++i)
                       judge(small);
               });
}

const Benchmark split("split", [] {
    const QString statement = "SELECT id, 'a;b' FROM orders o /* note */\nWHERE (total > 10.5 AND `status` = 'paid')";
    report("split", splitGrowth(statement + ";\n"), "x", 12);
    report("split-blank-lines", splitGrowth(statement + "\n\n"), "x", 12);
    report("split-unfinished", splitGrowth("SELECT 1 UNION\n\n-- more\n\n"), "x", 12);
    // Code comments that open one another, and a statement with as many versions as comments.
    report("rules-open-code-comments",
           rulesGrowth([](qsizetype length) { return QString("/*!").repeated(length / 3); }, 10'000), "x", 12);
    // As many versions as are read, and then one for every comment.
    const auto versions = [](int count) {
        return [count](qsizetype length) {
            QString sql = "SELECT 1";
            for (int i = 0; sql.size() < length; ++i)
                sql += " /*!" + QString::number(10'000 + i % count) + " x*/";
            return sql;
        };
    };
    report("rules-many-versions", rulesGrowth(versions(SQL::maxVersions), 5'000), "x", 12);
    report("rules-distinct-versions", rulesGrowth(versions(1'000'000), 5'000), "x", 12);
});

/// Tables that have all their columns in common, and a foreign key to the first.
SchemaCatalog largeCatalog(int tableCount)
{
    TableInfo table{
        .schema = "app", .estimatedRows = 12'345, .columns = {{"id", "int", false, "PRI"}, {"tenant_id", "int"}}};
    while (table.columns.size() < 20)
        table.columns.push_back({"column_" + QString::number(table.columns.size()), "varchar(80)"});
    table.foreignKeys = {{"tenant", {"tenant_id"}, "app", "table_0", {"id"}}};
    std::vector<TableInfo> tables(tableCount, table);
    for (int i = 0; i < tableCount; ++i)
        tables[i].name = "table_" + QString::number(i);

    SchemaCatalog catalog;
    catalog.currentSchema = "app";
    catalog.setTables("app", std::move(tables));
    return catalog;
}

const Benchmark complete("complete", [] {
    for (const auto &[name, tables] : {std::pair("complete", 5000), {"complete-10000", 10'000}}) {
        const CompletionEngine engine{largeCatalog(tables)};
        double slowest = 0;
        for (const QString text :
             {"SELECT * FROM ", "SELECT * FROM t1", "SELECT col", "SELECT * FROM table_7 a WHERE ",
              "SELECT * FROM table_7 a JOIN ", "SELECT * FROM table_0 t JOIN table_7 a ON 1 JOIN "})
            slowest = std::max(slowest, medianMilliseconds(9, [&] { engine.complete(text, text.size()); }));
        report(name, slowest, "ms", 16);
    }
});

const Benchmark catalog("catalog", [] {
    test::TestDatabase database;
    QString columns;
    for (int i = 2; i < 20; ++i)
        columns += QString("column_%1 VARCHAR(80) DEFAULT 'x', ").arg(i);
    for (int i = 0; i < 2000; ++i) {
        database.run(QString("CREATE TABLE table_%1 (id INT PRIMARY KEY, parent_id INT, %2"
                             "FOREIGN KEY (parent_id) REFERENCES table_%3 (id))")
                         .arg(QString::number(i), columns, QString::number(i / 2)));
    }
    const auto queries = CatalogLoading::queries(database.name());
    const double ratio = timeRatio(
        5, [&] { SchemaCatalog::load(database.client(), database.name()); },
        [&] {
            runReferenceClient({"-B", "-e", queries.tables + ";" + queries.columns + ";" + queries.keys});
        });
    report("catalog", ratio, "x", 1.5);
});

} // namespace

} // namespace tovra::bench
