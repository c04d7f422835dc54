#include "Tovra/Editor/QueryEditor.h"
#include "Tovra/Guide/GuideView.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Settings/SettingsWindow.h"
#include "bench/Benchmark.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/widgets/AppWindow.h"
#include "tests/support/widgets/Driver.h"

using namespace tovra;

namespace {

const bench::Benchmark settingsSearch("settings-search", [] {
    AppModel app;
    QWidget window;
    test::showWindow(window, {1280, 800});

    // Each key filters the pages and may bring another page in; the slowest key counts.
    auto *settings = new SettingsWindow(&window, app);
    settings->open();
    auto *field = test::find<QLineEdit>(settings, "search");
    field->setFocus();
    QPixmap frame(settings->size());
    double slowest = 0;
    for (const QString word : {"rows", "webhook"}) {
        field->clear();
        for (const QChar key : word) {
            std::vector<double> times;
            for (int run = 0; run < 7; ++run) {
                if (run > 0)
                    test::press("Backspace");
                times.push_back(bench::milliseconds([&] {
                    test::type(key);
                    test::settle();
                    settings->render(&frame);
                }));
            }
            slowest = std::max(slowest, bench::median(times));
        }
    }
    if (settings->shownPage() != "Alerts")
        throw Error("The search didn't lead to the alert settings.");
    settings->accept();
    bench::report("settings-search-keystroke", slowest, "ms", 16);

    // From the command to the first picture of the tour.
    std::vector<double> openings;
    for (int run = 0; run < 7; ++run) {
        app.guide().setPage(run % 2 ? "shortcuts" : "tour");
        openings.push_back(bench::milliseconds([&] {
            GuideView *guide = GuideView::present(&window, app);
            test::settle();
            QPixmap picture(guide->size());
            guide->render(&picture);
        }));
        test::topSheet()->accept();
        test::settle();
    }
    bench::report("guide-open", bench::median(openings), "ms", 100);
});

} // namespace

namespace {

// Pinned query texts of 1, 10 or 100 MB, or 100 or 1,000 pinned queries: the main thread's share of saving the pins
// after an edit, and of a change of any setting meanwhile, the median of several; and the longest that the window
// waits while a session comes back with those pins, until their texts are in.
const bench::Benchmark settingsWrite("settings-write", [] {
    struct Case
    {
        QString name;
        qsizetype pins;
        qsizetype textSize;
    };
    const Case cases[] = {{"settings-write-pin-1mb", 1, 1'000'000},
                          {"settings-write-pin-10mb", 1, 10'000'000},
                          {"settings-write-pin-100mb", 1, 100'000'000},
                          {"settings-write-pins-100", 100, 2'000},
                          {"settings-write-pins-1000", 1000, 2'000}};
    for (const auto &[name, pins, textSize] : cases) {
        ConnectionSession session(ConnectionProfile{.name = "Bench"});
        const QString text = QString("SELECT * FROM orders WHERE id = 1;\n").repeated(int(textSize / 35 + 1));
        std::vector<QueryDocument *> documents;
        for (qsizetype pin = 0; pin < pins; ++pin) {
            documents.push_back(&session.newQuery(text));
            session.togglePin(documents.back()->tab());
        }
        session.savePinnedTabs();
        std::vector<double> saves, changes;
        for (int run = 0; run < 5; ++run) {
            documents.front()->setText(text + QString::number(run));
            saves.push_back(bench::milliseconds([&] { session.savePinnedTabs(); }));
            changes.push_back(
                bench::milliseconds([&] { Settings::shared().set(SettingKey<bool>{"exportHeaders"}, run % 2 == 0); }));
        }
        ConnectionSession::pinnedTextQueue().waitUntilIdle(std::chrono::minutes(5));
        bench::report(name + "-save", bench::median(saves), "ms", 16);
        bench::report(name + "-change", bench::median(changes), "ms", 16);
        std::unique_ptr<ConnectionSession> restored;
        const auto isAwaiting = [&] {
            return std::ranges::any_of(
                restored->tabs(), [&](const WorkspaceTab &tab) { return restored->queryDoc(tab)->isAwaitingText(); });
        };
        bench::report(name + "-restore", bench::longestStall([&] {
                          if (restored)
                              return isAwaiting();
                          restored = std::make_unique<ConnectionSession>(session.profile());
                          return true;
                      }),
                      "ms", 100);
        if (restored->queryDoc(restored->tabs().front())->text() != documents.front()->text())
            throw Error("The pinned text didn't come back.");
        restored.reset();
        for (QueryDocument *document : documents)
            session.togglePin(document->tab());
        session.savePinnedTabs();
    }
});

// A window that opens a connection whose pinned query holds a script of 100 MB: the longest that it waits from the
// opening until the script is in the editor.
const bench::Benchmark pinnedReopen("pinned-script-100mb-reopen", [] {
    test::TestDatabase database;
    const QString text = QString("SELECT * FROM orders WHERE id = 1;\n").repeated(int(100'000'000 / 35 + 1));
    {
        test::AppWindow app(database.profile());
        QueryDocument &document = app.session().newQuery(text);
        app.session().togglePin(document.tab());
    }
    ConnectionSession::pinnedTextQueue().waitUntilIdle(std::chrono::minutes(5));
    test::AppWindow app;
    bool isOpened = false;
    const auto editor = [&] { return test::findVisible<QueryEditor>(app.window()); };
    bench::report("pinned-script-100mb-reopen", bench::longestStall([&] {
                      if (std::exchange(isOpened, true))
                          return !editor() || editor()->isLoading();
                      app.open(database.profile());
                      return true;
                  }),
                  "ms", 100);
    if (editor()->text() != text)
        throw Error("The pinned script didn't come back whole.");
});

} // namespace
