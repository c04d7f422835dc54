#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Editor/SQLTextView.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/SelfCheck/Checks.h"
#include "TovraCore/Store/QueryLog.h"
#include "bench/Benchmark.h"
#include "tests/support/widgets/GridDriver.h"

#include <QElapsedTimer>

#include <malloc.h>

using namespace tovra;

namespace {

void await(const std::function<bool()> &condition)
{
    if (!test::eventually(condition))
        throw Error("The server didn't answer.");
}

/// The editor of the query tab just opened, once its text is in, with the caret at the offset and what it reads ahead
/// from there read.
QueryEditor &shownEditor(test::AppWindow &app, qsizetype caret)
{
    test::settle();
    auto *editor = test::findVisible<QueryEditor>(app.window());
    await([&] { return !editor->isLoading(); });
    editor->setFocus();
    editor->setCaret(caret);
    test::settle();
    await([&] { return !editor->textView().isReadingAhead(); });
    return *editor;
}

// The switches of the tab-switch timing, measured as it measures them: between a large query tab and a table tab on
// each of two connections, where a table tab of another database also switches its connection's database.
const bench::Benchmark tabSwitch("tab-switch", [] {
    test::TestDatabase shop;
    shop.loadSample();
    QString tables;
    for (int n = 1; n <= 150; ++n) {
        tables += QString("CREATE TABLE t_%1 (id INT PRIMARY KEY, name VARCHAR(40), amount DECIMAL(10, 2), "
                          "status VARCHAR(10), created_at DATETIME);\n"
                          "INSERT INTO t_%1 VALUES (1, 'one', 1.50, 'paid', NOW()), (2, 'two', 2.50, 'paid', NOW());\n")
                      .arg(n);
    }
    test::TestDatabase big(tables);
    ConnectionProfile second = big.profile();
    second.name = "Second";
    second.defaultSchema = shop.name();

    test::AppWindow app(shop.profile(), {960, 736});
    ConnectionSession &a = app.session();
    ConnectionSession &b = app.open(second);
    const QString text = UITest::reportScript();
    const WorkspaceTab aQuery = a.newQuery(text).tab(), aTable = WorkspaceTab::table(big.name(), "t_1");
    a.open(aTable, true);
    const WorkspaceTab bQuery = b.newQuery(text).tab(), bTable = WorkspaceTab::table(shop.name(), "orders");
    b.open(bTable, true);
    const std::vector<std::pair<ConnectionSession *, WorkspaceTab>> cycle = {
        {&a, aTable}, {&b, bTable}, {&a, aQuery}, {&b, bQuery}};
    // As there, the query tabs are built when first switched to, and those switches count too.
    drive::wait(std::chrono::seconds(2));
    for (ConnectionSession *session : {&a, &b}) {
        const Task last = session->run(
            session, {}, [](MySQLClient &) {}, [](auto) {});
        await([&] { return !last.isRunning(); });
    }

    std::vector<double> times;
    for (int round = 0; round < 12; ++round) {
        const auto &[session, tab] = cycle[size_t(round) % cycle.size()];
        times.push_back(UITest::timedSwitch(app.model(), *session, tab, app.window()));
        drive::wait(std::chrono::milliseconds(400));
    }
    bench::report("tab-switch", bench::median(times), "ms", 16);
});

// Within one database a switch sends nothing to the server.
const bench::Benchmark tabSwitchStatements("tab-switch-statements", [] {
    test::TestDatabase database;
    database.loadSample();
    test::AppWindow app(database.profile(), {1440, 900});
    ConnectionSession &session = app.session();
    for (const QString table : {"orders", "customers", "products"}) {
        test::openTable(app, table);
        QueryDocument &document = session.newQuery(("SELECT *\nFROM " + table + "\nWHERE id > 0;\n\n").repeated(5));
        document.runner().request(document.text());
        await([&] { return !document.runner().running(); });
    }
    const auto drain = [&] {
        const Task last = session.run(
            &session, {}, [](MySQLClient &) {}, [](auto) {});
        await([&] { return !last.isRunning(); });
    };
    drain();
    QueryLog::shared().clear();
    for (int round = 0; round < 15 * int(session.tabs().size()); ++round) {
        app.model().selectTabByOffset(1);
        test::settle();
    }
    drain();
    bench::report("tab-switch-statements", double(QueryLog::shared().entries().size()), "statements", 0);
});

// A run of many statements, each with a result, in a query tab on screen: the longest that the window waits while
// the results come in, and for a switch between two of them once they are all there.
const bench::Benchmark manyResults("many-results", [] {
    test::TestDatabase database;
    test::AppWindow app(database.profile(), {1440, 900});
    for (const int count : {1000, 10'000}) {
        QString text;
        for (int n = 0; n < count; ++n)
            text += QString("SELECT %1 AS number, REPEAT('x', 40) AS padding;\n").arg(n);
        QueryDocument &document = app.session().newQuery(text);
        test::settle();
        QueryRunner &runner = document.runner();
        const double stall = bench::longestStall([&, started = false]() mutable {
            if (!std::exchange(started, true))
                runner.request(document.text());
            return runner.running();
        });
        const QueryResults &results = runner.results();
        if (results.count() != QueryResults::maxCount || results.at(0).result().rowCount() != 1)
            throw Error("The run didn't keep its last results: " + runner.error().value_or(QString()));
        const QString name = "many-results-" + QString::number(count);
        bench::report(name, stall, "ms", 100);
        bench::report(name + "-switch", bench::milliseconds([&] {
                          runner.results().select(QueryResults::maxCount / 2);
                          test::settle();
                      }),
                      "ms", 100);
        app.session().close(document.tab());
        test::settle();
    }
});

// A key moving down a result of many columns, in a query tab with the row inspector open, which shows each of the
// row's fields: at the row cap with 300 columns, and with 1,000. A key should cost the same whatever the columns.
const bench::Benchmark inspectorWide("inspector-wide", [] {
    test::TestDatabase database;
    test::AppWindow app(database.profile(), {1440, 900});
    for (const auto &[columnCount, rowCount, name] :
         {std::tuple(300, 50'000, "inspector-wide"), {1'000, 10'000, "inspector-wide-1000"}}) {
        Settings::shared().set(Preferences::autoLimitRows, qint64(50'000));
        QStringList columns{"seq AS id"};
        for (int n = 1; n < columnCount; ++n)
            columns << QString("seq * %1 AS measure_%1").arg(n);
        QueryDocument &document = app.session().newQuery(
            QString("SELECT %1 FROM seq_1_to_%2 ORDER BY seq;").arg(columns.join(", ")).arg(rowCount));
        document.runner().request(document.text());
        await([&] { return !document.runner().running(); });
        const ResultState *result = document.runner().results().selected();
        if (!result || result->rowCount() != rowCount || result->columnCount() != columnCount)
            throw Error("The query didn't give its rows: " + document.runner().error().value_or(QString()));
        auto *grid = test::findVisible<DataGrid>(app.window(), "grid");
        test::click(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center());
        // What the key changes: the grid and the inspector.
        QPixmap frame(app.window()->size());
        const auto keys = [&](QWidget *inspector) {
            std::vector<double> times;
            for (int key = 0; key < 15; ++key)
                times.push_back(bench::milliseconds([&] {
                    test::press("Down");
                    grid->render(&frame);
                    if (inspector)
                        inspector->render(&frame);
                }));
            return bench::median(times);
        };
        const bool wasOpen = Settings::shared().get(Preferences::showInspector);
        if (wasOpen)
            test::press("⌥⌘I");
        bench::report(QString(name) + "-key-closed", keys(nullptr), "ms", 16);
        // Opening it shows the selected row's fields at once.
        bench::report(QString(name) + "-open", bench::milliseconds([&] {
                          test::press("⌥⌘I");
                          test::find(app.window(), "inspector")->render(&frame);
                      }),
                      "ms", 100);
        bench::report(QString(name) + "-key", keys(test::find(app.window(), "inspector")), "ms", 16);
        if (result->selection() != RowSet{30})
            throw Error("The keys didn't move the selection.");
        app.session().close(document.tab());
        test::settle();
    }
    Settings::shared().set(Preferences::autoLimitRows, Preferences::autoLimitRows.fallback());
});

// A hundred tabs, each a query with a result: the longest that the window waits for a switch among them and for the
// closing of each, and the memory that is still held once they are all closed, beside what it held before.
const bench::Benchmark hundredTabs("tabs-100", [] {
    test::TestDatabase database;
    database.loadSample();
    test::AppWindow app(database.profile(), {1440, 900});
    ConnectionSession &session = app.session();
    test::settle();
    // What earlier benchmarks of this process gave back is not counted.
    malloc_trim(0);
    const double before = bench::memoryMB(QCoreApplication::applicationPid(), "VmRSS");
    std::vector<WorkspaceTab> tabs;
    for (int n = 0; n < 100; ++n) {
        QueryDocument &document = session.newQuery(QString("SELECT * FROM orders WHERE id > %1;\n").arg(n));
        document.runner().request(document.text());
        await([&] { return !document.runner().running(); });
        tabs.push_back(document.tab());
        test::settle();
    }
    const double opened = bench::memoryMB(QCoreApplication::applicationPid(), "VmRSS");
    std::vector<double> switches;
    for (int round = 0; round < 30; ++round)
        switches.push_back(bench::milliseconds([&] {
            app.model().selectTabByOffset(round % 3 ? 7 : -3);
            test::settle();
        }));
    double slowestClose = 0;
    for (const WorkspaceTab &tab : tabs)
        slowestClose = std::max(slowestClose, bench::milliseconds([&] {
                                    session.close(tab);
                                    test::settle();
                                }));
    drive::wait(std::chrono::seconds(1));
    malloc_trim(0);
    const double closed = bench::memoryMB(QCoreApplication::applicationPid(), "VmRSS");
    bench::report("tabs-100-switch", bench::median(switches), "ms", 16);
    bench::report("tabs-100-switch-slowest", std::ranges::max(switches), "ms", 100);
    bench::report("tabs-100-close-slowest", slowestClose, "ms", 100);
    bench::report("tabs-100-memory", opened - before, "MB", 200);
    bench::report("tabs-100-memory-kept", closed - before, "MB", 10);
});

} // namespace

// One statement of 1, 10 and 100 MB on a single line, as a dump writes it, in a query tab with the caret in its middle:
// the longest that the window waits for the caret's keys there, for a key typed there and for Return, which takes the
// line's indent, for Run Current, for Explain and for Run Current right after a key, each from the key or the click
// until the window is still again.
const bench::Benchmark longStatement("long-statement", [] {
    test::TestDatabase database;
    test::AppWindow app(database.profile(), {1280, 800});
    for (const qsizetype megabytes : {1, 10, 100}) {
        const QString name = "long-statement-" + QString::number(megabytes) + "mb";
        const QString row = "1024, 'Ada', ";
        QString text = "SELECT COUNT(*) FROM (SELECT 1 AS n) t WHERE n IN ("
                       + row.repeated(megabytes * 1'000'000 / row.size()) + "0);\n";
        const qsizetype middle = text.indexOf("'Ada'", text.size() / 2);
        QueryDocument &document = app.session().newQuery(std::exchange(text, QString()));
        QueryEditor *editor = &shownEditor(app, middle);
        const auto stillAfter = [&](const std::function<void()> &input, const std::function<bool()> &busy) {
            const double step = bench::milliseconds(input);
            return std::max(step, bench::longestStall(busy));
        };
        double keys = 0;
        for (const char *key : {"Right", "Right", "Left", "⌥Right", "⌥Left", "Down", "Up"})
            keys = std::max(
                keys, stillAfter([key] { test::press(key); }, [&] { return editor->textView().isReadingAhead(); }));
        bench::report(name + "-caret", keys, "ms", 16);
        bench::report(name + "-key", stillAfter([] { test::type("7"); }, [] { return false; }), "ms", 16);
        await([&] { return !editor->textView().isReadingAhead(); });
        bench::report(name + "-return", stillAfter([] { test::press("Return"); }, [] { return false; }), "ms", 16);
        await([&] { return !editor->textView().isReadingAhead(); });
        // The text may go to the runner only once a worker has copied it.
        QueryRunner &runner = document.runner();
        const auto untilRun = [&runner] {
            return [&runner, hasStarted = false]() mutable {
                hasStarted |= runner.running();
                return !hasStarted || runner.running();
            };
        };
        bench::report(name + "-run", stillAfter([] { test::press("⌘↩"); }, untilRun()), "ms", 100);
        bench::report(name + "-explain", stillAfter([&] { test::click(app.window(), "Explain"); }, untilRun()), "ms",
                      100);
        // Right after a key the statement is not read again yet.
        bench::report(name + "-run-after-key",
                      stillAfter(
                          [] {
                              test::type("7");
                              test::press("⌘↩");
                          },
                          untilRun()),
                      "ms", 100);
        app.session().close(document.tab());
        test::settle();
    }
});

// A script of 1, 10 and 100 MB of short statements, the first of which sleeps on the server, run whole with the caret
// in its middle: the longest that the window waits from the press of Run All on, for keys typed right after it while
// the text is taken for the run, and while its statement sleeps. The run must have the text as it was when Run All
// was pressed.
const bench::Benchmark runKey("run-key", [] {
    test::TestDatabase database;
    test::AppWindow app(database.profile(), {1280, 800});
    const QString statement = "SELECT o.id, c.email FROM orders o JOIN customers c ON c.id = o.customer_id;\n";
    for (const qsizetype megabytes : {1, 10, 100}) {
        const QString name = "run-key-" + QString::number(megabytes) + "mb";
        const qsizetype count = megabytes * 1'000'000 / statement.size();
        QString text = "SELECT SLEEP(4) AS slept;\n" + statement.repeated(int(count));
        const qsizetype middle = text.size() / 2;
        QueryDocument &document = app.session().newQuery(std::exchange(text, QString()));
        QueryEditor *editor = &shownEditor(app, middle);
        QueryRunner &runner = document.runner();
        // Run All as its key runs it, with no wait for the window to settle, and a key every few polls from then on,
        // for a second and a half.
        const QString typed = "7 8";
        QElapsedTimer typing;
        typing.start();
        const double keys = bench::longestStall([&, polls = 0]() mutable {
            if (polls == 0)
                app.model().runAllOrOpenEditor();
            else if (polls % 4 == 0)
                test::type(typed[polls % typed.size()]);
            ++polls;
            return typing.elapsed() < 1500;
        });
        if (!runner.running())
            throw Error("The run ended before the keys did: " + runner.error().value_or(QString()));
        bench::report(name + "-key", keys, "ms", 16);
        // The run ends at its second statement, whose table isn't there.
        await([&] { return !runner.running(); });
        const QStringList &ran = runner.lastStatements();
        if (ran.size() != count + 1 || ran.join(' ').contains(u'7') || !editor->text().contains(u'7'))
            throw Error("The run didn't have the text as it was when pressed.");
        app.session().close(document.tab());
        test::settle();
    }
});
