#include "TovraCore/Store/Snippet.h"
#include "bench/Benchmark.h"

namespace tovra::bench {

namespace {

// Saving the saved queries again, with one of 10 MB among them, against saving them where there was no file: a save
// that first reads the old file through, to see whether it is damaged, takes that read longer.
const Benchmark storeSave("store-save", [] {
    const QString statement =
        "INSERT INTO items VALUES " + QString("(1,'item number 1 of the long line',2.50),").repeated(10'000'000 / 45);
    std::vector<Snippet> library{{.name = "Long insert", .sql = statement}};
    for (int i = 0; i < 200; ++i)
        library.push_back({.name = QString("Orders %1").arg(i), .sql = "SELECT * FROM orders WHERE id = :id"});
    const JSONFile<Snippet> file = Snippet::store();
    const double again = timeRatio(
        7, [&] { file.save(library); },
        [&] {
            QFile::remove(file.path());
            file.save(library);
        });
    report("store-save-10mb-again", again, "x-new-file", 1.3);
    QFile::remove(file.path());
});

} // namespace
} // namespace tovra::bench
