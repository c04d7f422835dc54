#include "Tovra/Compare/ComparePages.h"
#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Editor/SQLView.h"
#include "Tovra/Model/CompareState.h"
#include "Tovra/Model/ProcessListState.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Monitor/ConsolePage.h"
#include "Tovra/Monitor/ProcessListPage.h"
#include "Tovra/Query/QueryTab.h"
#include "Tovra/Query/ResultTabs.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/AppWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>

using namespace tovra;

namespace {

/// One line of about `size` characters, with words, commas and letters beyond Latin, as a long literal holds.
QString longLine(qsizetype size)
{
    QString line = QString("Zoë Müller, parcel at the door · ").repeated(size / 33 + 1);
    line.truncate(size);
    return line;
}

struct Size
{
    const char *name;
    qsizetype characters;
};
constexpr Size sizes[] = {{"1mb", 1'000'000}, {"10mb", 10'000'000}};

/// The longest that the main thread waits from the start of `action` until `busy` no longer holds and the window
/// has painted.
double wait(
    QWidget *window, const std::function<void()> &action, const std::function<bool()> &busy = [] { return false; })
{
    QPixmap frame(window->size());
    const double acting = bench::milliseconds([&] {
        action();
        test::settle();
    });
    const double waiting = bench::longestStall(busy);
    return std::max({acting, waiting, bench::milliseconds([&] {
                         test::settle();
                         window->render(&frame);
                     })});
}

// A statement that is one long line, run in a query tab on screen: the longest that the window waits from the run
// until its result, or its error, shows, for a tooltip on the result's tab, for the grid's keys and copy on its value,
// and for the console of the session's statements that lists it.
const bench::Benchmark longStatement("long-statement", [] {
    test::TestDatabase database("CREATE TABLE parcels (id INT PRIMARY KEY, note LONGTEXT);"
                                "INSERT INTO parcels VALUES (1, 'short')");
    test::AppWindow app(database.profile(), {1440, 900});
    QueryDocument &document = app.session().newQuery("SELECT 1;");
    QueryRunner &runner = document.runner();
    test::settle();
    QWidget *window = app.window();
    for (const auto &[size, characters] : sizes) {
        const QString name = QString("long-statement-") + size, text = longLine(characters);
        const auto run = [&](const QString &sql) {
            return wait(
                window, [&] { runner.request(sql); }, [&] { return runner.running(); });
        };
        const double running = run("SELECT '" + text + "' AS body");
        const ResultState *result = runner.results().selected();
        if (!result || result->rowCount() != 1 || result->value(0, 0).value_or(QString()).size() != text.size())
            throw Error("The statement didn't give its value: " + runner.error().value_or(QString()));
        bench::report(name + "-run", running, "ms", 100);

        auto *tabs = test::find<ResultTabs>(window, "resultTabs");
        const QPoint onTab = tabs->tabRect(0).center();
        bench::report(name + "-result-tooltip",
                      wait(window,
                           [&] {
                               QHelpEvent help(QEvent::ToolTip, onTab, tabs->mapToGlobal(onTab));
                               QCoreApplication::sendEvent(tabs, &help);
                           }),
                      "ms", 16);

        auto *grid = test::find<DataGrid>(window, "grid");
        const QPoint onCell = grid->visualRect(grid->model()->index(0, 0)).center();
        bench::report(name + "-cell-click", wait(window, [&] { test::click(grid->viewport(), onCell); }), "ms", 16);
        bench::report(name + "-cell-tooltip",
                      wait(window,
                           [&] {
                               QHelpEvent help(QEvent::ToolTip, onCell, grid->viewport()->mapToGlobal(onCell));
                               QCoreApplication::sendEvent(grid->viewport(), &help);
                           }),
                      "ms", 16);
        QGuiApplication::clipboard()->clear();
        bench::report(
            name + "-cell-copy",
            wait(
                window, [] { test::press("⌘C"); }, [] { return QGuiApplication::clipboard()->text().isEmpty(); }),
            "ms", 100);
        if (QGuiApplication::clipboard()->text().size() < text.size())
            throw Error("The value wasn't copied.");
        bench::report(name + "-export-preview",
                      wait(window, [&] { test::choose(test::contextMenu(grid, onCell), {"Export All Rows…"}); }), "ms",
                      100);
        if (!test::topSheet() || !test::find<TextArea>(test::topSheet(), "preview")->toPlainText().contains("Zoë"))
            throw Error("The export doesn't preview the value.");
        test::topSheet()->reject();
        test::settle();

        const double explaining = wait(
            window, [&] { runner.explain("SELECT * FROM parcels WHERE note = '" + text + "'"); },
            [&] { return runner.running(); });
        if (!document.plan())
            throw Error("The statement wasn't explained: " + runner.error().value_or(QString()));
        bench::report(name + "-explain", explaining, "ms", 100);
        bench::report(name + "-explain-json", wait(window, [&] { test::pick(test::find(window, "planMode"), "JSON"); }),
                      "ms", 100);
        test::pick(test::find(window, "planMode"), "Steps");

        bench::report(name + "-write-question",
                      wait(
                          window, [&] { runner.request("UPDATE parcels SET note = '" + text + "'"); },
                          [&] { return !test::topSheet(); }),
                      "ms", 100);
        test::topSheet()->reject();
        test::settle();

        run("SELECT * FROM parcels");
        ResultState *rows = runner.results().selected();
        if (!rows || !rows->isEditable())
            throw Error("The table's rows can't be edited here.");
        rows->edit(0, 1, text);
        test::settle();
        // Until the statements are shown, and Copy SQL can copy them.
        const auto writing = [] {
            return !test::topSheet() || !test::button(test::topSheet(), "Copy SQL")->isEnabled();
        };
        bench::report(name + "-edit-preview",
                      wait(
                          window, [&] { test::click(window, "Preview SQL"); }, writing),
                      "ms", 100);
        if (!test::find<SQLView>(test::topSheet(), "statements")->toPlainText().contains("UPDATE"))
            throw Error("The changes weren't shown.");
        test::topSheet()->reject();
        rows->discard();
        test::settle();

        for (const auto &[kind, sql] : {std::pair("missing-table", "SELECT '" + text + "' AS body FROM no_such_table"),
                                        {"syntax", "SELEC '" + text + "' AS body"},
                                        {"late-syntax", "SELECT '" + text + "' AS body FROM"}}) {
            const double failing = run(sql);
            if (!runner.error())
                throw Error(QString("The statement didn't fail: ") + kind);
            bench::report(name + "-error-" + kind, failing, "ms", 100);
        }
    }

    ConsolePage console(app.model(), app.session());
    const double opening = wait(
        &console,
        [&] {
            test::showWindow(console, {1440, 900});
        },
        [&] { return console.state().isLoading(); });
    bench::report("long-statement-console-open", opening, "ms", 100);
    auto *search = test::find<SearchField>(&console, "search");
    search->setFocus();
    std::vector<double> keys;
    for (const QChar key : QString("zoë"))
        keys.push_back(wait(&console, [&] { test::type(key); }));
    bench::report("long-statement-console-key", std::ranges::max(keys), "ms", 16);
});

/// A listing of the process list, as its worker gives it, where a few threads run a statement of one long line.
QueryResult processList(qsizetype infoSize, int round)
{
    QueryResult result;
    for (const char *name : {"Id", "User", "Host", "db", "Command", "Time", "State", "Info", "Progress"})
        result.columns.push_back({.name = name});
    const QByteArray statement = "INSERT INTO parcels VALUES ('" + longLine(infoSize).toUtf8() + "')";
    for (int thread = 0; thread < 60; ++thread) {
        const QByteArray id = QByteArray::number(thread + 1), time = QByteArray::number((thread + round) % 600);
        const bool isLong = thread % 6 == 0;
        const CellView row[] = {id,
                                "loader",
                                "10.0.0." + QByteArray::number(thread) + ":5" + id,
                                "shop",
                                isLong ? "Query" : "Sleep",
                                time,
                                isLong ? "Update" : "",
                                isLong ? CellView(statement) : std::nullopt,
                                "0.000"};
        result.appendRow(row);
    }
    return ProcessListState::masked(result);
}

// The process list while ten threads each run a statement of one long line: the longest that the window waits for
// a refresh, for a key that moves the selection, for selecting them all and for the question that a kill asks.
const bench::Benchmark longProcessInfo("long-process-info", [] {
    ConnectionSession session({});
    ProcessListPage page(session);
    test::showWindow(page, {1440, 900});
    page.state().setHidesSleeping(false);
    page.state().setRefreshesAutomatically(false);
    auto *grid = test::find<DataGrid>(&page, "processGrid");
    for (const auto &[size, characters] : sizes) {
        const QString name = QString("long-process-info-") + size;
        int round = 0;
        const auto refresh = [&] {
            // As the worker that reads it gives it.
            ProcessListState::Listing listing =
                ProcessListState::prepared(processList(characters, round++), session.profile(), false);
            return wait(&page, [&] { page.state().showListing(std::move(listing)); });
        };
        refresh();
        bench::report(name + "-refresh", refresh(), "ms", 100);
        test::click(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
        std::vector<double> keys;
        for (int key = 0; key < 7; ++key)
            keys.push_back(wait(&page, [] { test::press("Down"); }));
        bench::report(name + "-key", bench::median(keys), "ms", 16);
        bench::report(name + "-refresh-selected", refresh(), "ms", 100);
        bench::report(name + "-select-all", wait(&page, [] { test::press("⌘A"); }), "ms", 100);
        bench::report(name + "-kill-question", wait(&page, [&] { test::click(&page, "Kill Connection"); }), "ms", 100);
        if (!test::topSheet())
            throw Error("The kill didn't ask.");
        test::topSheet()->reject();
        test::settle();
    }
});

// A view whose definition is one long line, as the server gives it, in the schema compare against a database that
// lacks it: the longest that the window waits for the compare to show and for ticking its change off and on.
const bench::Benchmark longDefinitionCompare("long-definition-compare", [] {
    for (const auto &[size, characters] : sizes) {
        QString body = "SELECT 0 AS amount";
        for (int n = 1; body.size() < characters; ++n)
            body += QString(" UNION ALL SELECT %1 AS amount").arg(n);
        test::TestDatabase source("CREATE VIEW long_one AS " + body), target;
        AppModel app;
        app.save(source.profile());
        ConnectionSession *session = app.session(source.profile().id);
        session->connectToServer();
        if (!test::eventually([&] { return session->state() == ConnectionSession::State::connected; }))
            throw Error("Couldn't connect: " + session->failure());
        CompareState &state = session->compare();
        state.setTarget({source.profile(), target.name()});
        std::unique_ptr<QWidget> page(makeSchemaComparePage(app, *session));
        test::showWindow(*page, {1440, 900});
        const QString name = QString("long-definition-compare-") + size;
        bench::report(name,
                      wait(
                          page.get(), [&] { state.compare(); }, [&] { return state.isComparing(); }),
                      "ms", 100);
        auto *preview = test::find<TextArea>(page.get(), "migrationSQL");
        if (!preview->shownText().contains("CREATE") || state.scriptText().size() < characters)
            throw Error("The preview doesn't show the view: " + state.error());
        auto *list = test::find<RowList>(page.get(), "changes");
        const QPoint onChange = list->visualRect(list->model()->index(0, 0)).center();
        bench::report(name + "-untick", wait(page.get(), [&] { test::click(list->viewport(), onChange); }), "ms", 100);
        bench::report(name + "-tick", wait(page.get(), [&] { test::click(list->viewport(), onChange); }), "ms", 100);
    }
});

} // namespace
