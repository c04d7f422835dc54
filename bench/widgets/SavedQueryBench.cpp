#include "Tovra/Library/LibraryActions.h"
#include "Tovra/Library/LibraryList.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Library/SavedQueriesList.h"
#include "Tovra/Model/AppModel.h"
#include "bench/Benchmark.h"
#include "bench/widgets/HistoryFixture.h"
#include "tests/support/widgets/Driver.h"

namespace tovra::bench {
namespace {

// A library that holds one long single-line saved query among short ones: the longest that the window waits to
// open the save sheet before anything has read the library, to open the saved queries, for a key in their search
// field, to open the save sheet over a long editor text and to save it.
const Benchmark savedQueries("saved-queries", [] {
    for (const auto &[name, size] : {std::pair("saved-queries-1mb", 1'000'000), {"saved-queries-10mb", 10'000'000}}) {
        const ConnectionProfile profile{.name = "Shop"};
        std::vector<Snippet> library{{.name = "Long insert", .sql = longInsert(size, 1), .folder = "Dumps"}};
        for (int i = 0; i < 200; ++i)
            library.push_back({.name = QString("Orders %1").arg(i),
                               .sql = QString("SELECT * FROM orders WHERE customer_id = :customer AND id > %1").arg(i),
                               .folder = QString("Reports/%1").arg(i % 10)});
        Snippet::store().save(library);

        LibraryWindow shown(profile);
        auto &[app, session, document, window, anchor] = shown;
        const auto list = &LibraryWindow::list;

        document.setText("SELECT 1");
        const double first = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                saveQuery(&window, app, document);
            return !test::topSheet();
        });
        report(QString(name) + "-first-save-sheet", first, "ms", 100);
        test::press("Esc");

        const double opening = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                showQueryLibrary(
                    anchor, app, document, [](const QString &) {}, LibraryTab::saved);
            return !list() || list()->count() < 10;
        });
        report(QString(name) + "-open", opening, "ms", 100);

        // Each key searches every text again; the long one matches until the last but one, which reads it to its end.
        auto *search = test::find<QLineEdit>(test::topPopover(), "search");
        const auto *saved = test::find<SavedQueriesList>(test::topPopover());
        search->setFocus();
        double slowestKey = 0;
        for (const QString typed : {"i", "it", "item number 7", "item number 7x", "ord", ""}) {
            slowestKey = std::max(slowestKey, longestStall([&, started = false]() mutable {
                                      if (!std::exchange(started, true))
                                          search->setText(typed);
                                      return saved->isReading();
                                  }));
        }
        if (list()->count() < 10)
            throw Error("The saved queries are not all shown again.");
        report(QString(name) + "-key", slowestKey, "ms", 16);
        test::press("Esc");

        document.setText(longInsert(size, 2));
        const double sheet = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                saveQuery(&window, app, document);
            return !test::topSheet();
        });
        report(QString(name) + "-save-sheet", sheet, "ms", 100);
        const double saving = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                test::click(test::topSheet(), "Save");
            return test::topSheet() != nullptr || app.snippets().size() != library.size() + 1;
        });
        report(QString(name) + "-save", saving, "ms", 100);
        app.shutDown();
        // Later benchmarks find the saved queries as they were.
        Snippet::store().save({});
    }
});

} // namespace
} // namespace tovra::bench
