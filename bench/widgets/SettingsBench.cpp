#include "Tovra/Guide/GuideView.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Settings/SettingsWindow.h"
#include "bench/Benchmark.h"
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
