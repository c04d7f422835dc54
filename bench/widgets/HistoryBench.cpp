#include "Tovra/Library/HistoryPanel.h"
#include "Tovra/Library/LibraryActions.h"
#include "Tovra/Library/LibraryList.h"
#include "Tovra/Library/QueryLibraryPanel.h"
#include "Tovra/Model/AppModel.h"
#include "bench/Benchmark.h"
#include "bench/widgets/HistoryFixture.h"
#include "tests/support/widgets/Driver.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QToolTip>

namespace tovra::bench {

QString longInsert(qsizetype characters, int table)
{
    QString line = QString("INSERT INTO items_%1 VALUES ").arg(table);
    for (int row = 1; line.size() < characters; ++row)
        line += QString("(%1,'item number %1 of the long line',%2.50),").arg(row).arg(row % 97);
    line.back() = ';';
    return line;
}

QueryHistory::Entries fullHistory(const QUuid &connection, const QStringList &longStatements)
{
    QueryHistory::Entries history;
    for (const QString &statement : longStatements)
        history.push_back({.sql = statement, .connectionID = connection, .rows = 1});
    for (int i = 1; std::ssize(history) < QueryHistory::limit; ++i) {
        QueryHistoryEntry entry{.sql =
                                    QString("SELECT * FROM orders WHERE customer_id = %1 ORDER BY created_at").arg(i),
                                .connectionID = connection,
                                .schema = "shop",
                                .milliseconds = i % 40,
                                .rows = i % 13};
        if (i % 50 == 0)
            entry.error = "Unknown column 'customer_id' in 'WHERE'";
        history.push_back(std::move(entry));
    }
    return history;
}

LibraryWindow::LibraryWindow(const ConnectionProfile &profile)
    : session(profile), document(session.newQuery()), anchor(new Button("History"))
{
    Column{Row{stretch, anchor}, stretch}.margins(12).attachTo(&window);
    test::showWindow(window, {1280, 800});
}

LibraryList *LibraryWindow::list()
{
    return test::findVisible<LibraryList>(test::topPopover());
}

namespace {

// Quitting right after many quick runs, each of which the history shows: how long the quit waits, and how many of
// those runs the file then lacks.
const Benchmark historyQuit("history-quit", [] {
    for (const auto &[name, runs] : {std::pair("history-quit", 1000), {"history-quit-30000", 30'000}}) {
        QueryHistory::Entries full;
        for (int i = 0; i < QueryHistory::limit; ++i)
            full.push_back({.sql = QString("SELECT %1 FROM earlier").arg(i)});
        QueryHistory::save(full);
        AppModel model;
        if (!test::eventually([&] { return model.queryHistory().size() == full.size(); }))
            throw Error("The history didn't arrive.");

        for (int i = 0; i < runs; ++i)
            model.recordQueryRun({{.sql = QString("SELECT %1 FROM now").arg(i)}});
        report(name, milliseconds([&] { model.shutDown(); }), "ms", 3000);
        const QueryHistory::Entries kept = QueryHistory::load();
        const auto isNew = [](const QueryHistoryEntry &entry) { return entry.sql.endsWith("FROM now"); };
        const qsizetype shown = std::min<qsizetype>(runs, QueryHistory::limit);
        report(name + QString("-lost"), double(shown - std::ranges::count_if(kept, isNew)), "runs", 0);
    }
    // Right after one run of a long statement, into a history that holds long ones already.
    {
        QueryHistory::save(fullHistory({}, {longInsert(1'000'000, 1), longInsert(1'000'000, 2)}));
        AppModel model;
        const QString statement = longInsert(10'000'000, 3);
        model.recordQueryRun({{.sql = statement}});
        report("history-quit-10mb", milliseconds([&] { model.shutDown(); }), "ms", 3000);
        if (QueryHistory::load().front().sql != statement)
            throw Error("The long run is not in the history.");
    }
});

// The history panel of a query tab over a full history whose newest entry is one long single-line statement: the
// longest that the window waits to open it, for a key in its search field, to paint it, for the long entry's tooltip,
// for another long run to arrive and for the long entry to be deleted.
const Benchmark historyPanel("history-panel", [] {
    for (const auto &[name, size] : {std::pair("history-panel-1mb", 1'000'000), {"history-panel-10mb", 10'000'000}}) {
        const ConnectionProfile profile{.name = "Shop"};
        const QueryHistory::Entries history = fullHistory(profile.id, {longInsert(size, 1)});
        QueryHistory::save(history);
        LibraryWindow shown(profile);
        auto &[app, session, document, window, anchor] = shown;
        const auto list = &LibraryWindow::list;

        double opening = 0;
        const double growth = peakMemoryGrowthMB([&] {
            opening = longestStall([&, started = false]() mutable {
                if (!std::exchange(started, true))
                    showQueryLibrary(
                        anchor, app, document, [](const QString &) {}, LibraryTab::history);
                return !list() || list()->count() != std::ssize(history);
            });
        });
        report(QString(name) + "-open", opening, "ms", 100);
        // Read from the file, held by the history and shown: as a multiple of the history's size on disk.
        report(QString(name) + "-memory", growth / (QFileInfo(TovraPaths::child("query-history.json")).size() / 1e6),
               "x-file", 8);

        // Each key searches the whole history again; the last finds nothing, so it reads the long line to its end.
        auto *search = test::find<QLineEdit>(test::topPopover(), "search");
        const auto *panel = test::find<HistoryPanel>(test::topPopover());
        search->setFocus();
        double slowestKey = 0;
        for (const QString typed : {"i", "it", "item number 7", "item number 7x", "item number 7", "i", ""}) {
            const qsizetype expected = std::ssize(QueryHistory::search(history, typed));
            slowestKey = std::max(slowestKey, longestStall([&, started = false]() mutable {
                                      if (!std::exchange(started, true))
                                          search->setText(typed);
                                      return panel->isSearching() || list()->count() != expected;
                                  }));
        }
        report(QString(name) + "-key", slowestKey, "ms", 16);

        QPixmap frame(list()->size());
        report(QString(name) + "-paint", medianMilliseconds(7, [&] { list()->render(&frame); }), "ms", 16);

        const QPoint longRow = list()->visualRect(list()->model()->index(0, 0)).center();
        report(QString(name) + "-tooltip", milliseconds([&] {
                   QHelpEvent help(QEvent::ToolTip, longRow, list()->viewport()->mapToGlobal(longRow));
                   QApplication::sendEvent(list()->viewport(), &help);
                   test::settle();
               }),
               "ms", 16);
        QToolTip::hideText();

        const QString another = longInsert(size, 2);
        const double arriving = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                app.recordQueryRun({{.sql = another, .connectionID = profile.id}});
            return list()->row(0).title != another.left(400);
        });
        report(QString(name) + "-run", arriving, "ms", 100);

        const double saving = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                test::click(list()->viewport(), list()->actionArea(0, 0).center());
            return !test::topSheet();
        });
        report(QString(name) + "-save-sheet", saving, "ms", 100);
        const double saved = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                test::click(test::topSheet(), "Save");
            return test::topSheet() != nullptr;
        });
        report(QString(name) + "-save", saved, "ms", 100);

        const auto *newest = list()->libraryRow(0);
        const QPoint trash = list()->actionArea(0, int(newest->actions.size()) - 1).center();
        const double deleting = longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                test::click(list()->viewport(), trash);
            return list()->row(0).title == another.left(400);
        });
        report(QString(name) + "-delete", deleting, "ms", 100);
        // Later benchmarks find the saved queries as they were.
        app.setSnippets({});
        app.shutDown();
    }
});

} // namespace
} // namespace tovra::bench
