#include "TovraCore/Data/TableQuery.h"
#include "bench/Benchmark.h"
#include "bench/ReferenceClient.h"
#include "tests/support/TestDatabase.h"

namespace tovra::bench {

namespace {

constexpr auto tableOfTenColumns = R"(
    CREATE TABLE orders (id INT PRIMARY KEY, customer BIGINT, name VARCHAR(40), email VARCHAR(80), status CHAR(8),
                         total DECIMAL(10, 2), weight DOUBLE, placed DATETIME, shipped DATE, note TEXT);
    INSERT INTO orders
    SELECT seq, seq * 7 % 9973, CONCAT('Customer ', seq), CONCAT('customer', seq, '@example.com'),
           ELT(seq % 3 + 1, 'new', 'paid', 'shipped'), seq % 5000 / 7, seq / 64, '2024-01-01' + INTERVAL seq MINUTE,
           IF(seq % 3, NULL, '2024-06-01'), IF(seq % 2, NULL, MD5(seq))
    FROM seq_1_to_50000)";
constexpr auto everyRow = "SELECT * FROM orders";

const Benchmark fetch("fetch", [] {
    test::TestDatabase db(tableOfTenColumns);
    const auto ours = [&] { MySQLClient::connect(db.profile())->query(everyRow); };
    const auto reference = [&] { runReferenceClient({"--quick", "-N", "-B", "-e", everyRow, db.name()}); };
    report("fetch", timeRatio(15, ours, reference), "x", 1.5);
});

const Benchmark fetchMemory("fetch-memory", [] {
    test::TestDatabase db(tableOfTenColumns);
    QueryResult result;
    const double grownMB = peakMemoryGrowthMB([&] { result = db.client().query(everyRow); });

    qsizetype valueBytes = 0;
    for (qsizetype row = 0; row < result.rowCount(); ++row) {
        for (qsizetype column = 0; column < result.columnCount(); ++column)
            valueBytes += result.bytes(row, column).value_or(QByteArrayView()).size();
    }
    report("fetch-memory", grownMB * 1024 * 1024 / double(valueBytes), "x", 2);
});

// A read past the row cap, with no LIMIT added, against the command-line client given the LIMIT.
const Benchmark fetchPastCap("fetch-past-cap", [] {
    const test::TestDatabase db;
    const auto client = MySQLClient::connect(db.profile());
    for (const auto &[name, rows] : {std::pair("fetch-past-cap-1m", "1000000"), {"fetch-past-cap-10m", "10000000"}}) {
        const QString select =
            QString("SELECT seq, CONCAT('Customer ', seq), MOD(seq * 7, 9973) FROM seq_1_to_%1").arg(rows);
        const auto ours = [&] {
            if (!client->query(select).truncated)
                throw Error("The result wasn't cut.");
        };
        const QString limited = select + " LIMIT " + QString::number(MySQLClient::defaultRowLimit);
        const auto reference = [&] { runReferenceClient({"--quick", "-N", "-B", "-e", limited, db.name()}); };
        report(name, timeRatio(5, ours, reference), "x", 2);
    }
});

// A table page whose own filter comments the LIMIT out, at 1 M and 10 M rows: the page ends at its size.
const Benchmark pageWithoutLimit("page-without-limit", [] {
    const test::TestDatabase db("CREATE VIEW million AS SELECT seq AS id, CONCAT('Customer ', seq) AS name"
                                " FROM seq_1_to_1000000;"
                                "CREATE VIEW millions AS SELECT seq AS id, CONCAT('Customer ', seq) AS name"
                                " FROM seq_1_to_10000000");
    const auto client = MySQLClient::connect(db.profile());
    for (const auto &[name, view] :
         {std::pair("page-without-limit-1m", "million"), {"page-without-limit-10m", "millions"}}) {
        const TableQuery query{
            .schema = db.name(), .table = view, .filters = {{.op = TableQuery::FilterOp::raw, .value = "id > 0) -- "}}};
        report(name, medianMilliseconds(5, [&] { query.load(*client); }), "ms", 100);
    }
});

} // namespace

} // namespace tovra::bench
