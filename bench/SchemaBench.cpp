#include "TovraCore/Schema/SchemaCompare.h"
#include "TovraCore/Schema/SchemaSnapshot.h"
#include "bench/Benchmark.h"
#include "tests/support/TestDatabase.h"

#include <future>

namespace tovra::bench {
namespace {

using test::TestDatabase;

/// `count` tables of a few columns, each with an index, a CHECK and foreign keys to the three before it, a trigger on
/// every tenth, and a view, a procedure and a function beside every tenth. The target's every tenth table has a column
/// more, so the compare has changes to find.
QString tables(int count, bool isTarget)
{
    QStringList statements{"SET SESSION foreign_key_checks = 0"};
    for (int i = 0; i < count; ++i) {
        QStringList keys;
        for (int back = 1; back <= 3; ++back)
            keys << QString("FOREIGN KEY (parent%1) REFERENCES t%2 (id)").arg(back).arg(std::max(i - back, 0));
        statements << QString("CREATE TABLE t%1 (id INT PRIMARY KEY, parent1 INT, parent2 INT, parent3 INT, label "
                              "VARCHAR(40), amount DECIMAL(10, 2) CHECK (amount >= 0),%2 KEY (label), %3)")
                          .arg(i)
                          .arg(isTarget && i % 10 == 0 ? " note TEXT," : "", keys.join(", "));
        if (i % 10 == 5)
            statements << QString(
                              "CREATE TRIGGER tr%1 BEFORE INSERT ON t%1 FOR EACH ROW SET NEW.label = LOWER(NEW.label)")
                              .arg(i);
        if (i % 10 == 7)
            statements << QString("CREATE VIEW v%1 AS SELECT t.id, t.label, p.amount FROM t%1 t JOIN t%2 p ON p.id = "
                                  "t.parent1 WHERE t.amount > 0")
                              .arg(i)
                              .arg(std::max(i - 1, 0))
                       << QString("CREATE PROCEDURE p%1(n INT) SELECT COUNT(*) FROM t%1 WHERE amount > n").arg(i)
                       << QString("CREATE FUNCTION f%1(n INT) RETURNS INT DETERMINISTIC RETURN n * %1").arg(i);
    }
    return statements.join(';');
}

/// The compare of two databases of `count` tables each, as the compare tab runs it: both snapshots at once, each on
/// its own connection, then the diff.
double compareOf(int count)
{
    TestDatabase source(tables(count, false)), target(tables(count, true));
    std::vector<SchemaChange> changes;
    const double took = medianMilliseconds(3, [&] {
        auto targetSnapshot =
            std::async(std::launch::async, [&] { return SchemaSnapshot::load(target.client(), target.name()); });
        const SchemaSnapshot sourceSnapshot = SchemaSnapshot::load(source.client(), source.name());
        changes = SchemaCompare::diff(sourceSnapshot, targetSnapshot.get());
    });
    if (std::ssize(changes) != count / 10)
        throw Error(QString("The compare found %1 changes, not %2.").arg(changes.size()).arg(count / 10));
    return took;
}

const Benchmark schemaCompare("schema-compare", [] {
    const double small = compareOf(1'000), large = compareOf(10'000);
    report("schema-compare-1000-tables", small, "ms", 1'000);
    report("schema-compare-10000-tables", large, "ms", 10'000);
    report("schema-compare-growth", large / (10 * small), "x linear", 2);
});

} // namespace
} // namespace tovra::bench
