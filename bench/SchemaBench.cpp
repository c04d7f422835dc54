#include "TovraCore/Schema/SchemaCompare.h"
#include "TovraCore/Schema/SchemaSnapshot.h"
#include "bench/Benchmark.h"
#include "tests/support/TestDatabase.h"

namespace tovra::bench {
namespace {

using test::TestDatabase;

/// `count` tables of a few columns, each with an index, a CHECK and a foreign key to the one before, and a trigger on
/// every tenth. The target's every tenth table has a column more, so the compare has changes to find.
QString tables(int count, bool isTarget)
{
    QStringList statements{"SET SESSION foreign_key_checks = 0"};
    for (int i = 0; i < count; ++i) {
        statements << QString("CREATE TABLE t%1 (id INT PRIMARY KEY, parent INT, label VARCHAR(40), amount "
                              "DECIMAL(10, 2) CHECK (amount >= 0),%2 KEY (label), FOREIGN KEY (parent) REFERENCES "
                              "t%3 (id))")
                          .arg(i)
                          .arg(isTarget && i % 10 == 0 ? " note TEXT," : "")
                          .arg(std::max(i - 1, 0));
        if (i % 10 == 5)
            statements << QString(
                              "CREATE TRIGGER tr%1 BEFORE INSERT ON t%1 FOR EACH ROW SET NEW.label = LOWER(NEW.label)")
                              .arg(i);
    }
    return statements.join(';');
}

/// The compare of two databases of `count` tables each, as the compare tab runs it: both snapshots, then the diff.
double compareOf(int count)
{
    TestDatabase source(tables(count, false)), target(tables(count, true));
    std::vector<SchemaChange> changes;
    const double took = medianMilliseconds(3, [&] {
        changes = SchemaCompare::diff(SchemaSnapshot::load(source.client(), source.name()),
                                      SchemaSnapshot::load(target.client(), target.name()));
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
