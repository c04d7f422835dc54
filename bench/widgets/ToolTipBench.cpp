#include "bench/Benchmark.h"
#include "tests/support/widgets/Driver.h"

#include <QToolTip>

namespace tovra::bench {
namespace {

// Showing a control's tooltip over a long text, as a list row, a cell or a tab gives it: from the request until the
// tip is on screen and painted, the median of a few shows of each kind of text, once its fonts are loaded. Every other
// show follows another text in a tip still on screen, as when the pointer goes from row to row; the rest are new tips.
const Benchmark toolTip("tooltip", [] {
    const QString words = QString("item number 7 of the long line, ").repeated(70).left(2000);
    const struct
    {
        const char *name;
        QString text;
    } texts[] = {
        {"tooltip-short", "Run"},
        {"tooltip-words", words},
        {"tooltip-unbroken", QString(2000, 'x')},
        {"tooltip-markup", "<b>" + words},
        {"tooltip-lines", QString("SELECT id, name FROM customers WHERE id = 7 ORDER BY name\n").repeated(40)},
        {"tooltip-wide-script", QString::fromUtf8("長い行のテキスト、").repeated(230)},
        {"tooltip-long-value", QString("x").repeated(1'000'000)},
    };
    QWidget window;
    test::showWindow(window, {400, 300});
    const QPoint place = window.mapToGlobal(QPoint(20, 20));
    const auto hide = [] {
        QToolTip::hideText();
        if (!test::eventually([] { return !QToolTip::isVisible(); }))
            throw Error("The tooltip stayed.");
    };
    for (const auto &[name, text] : texts)
        QToolTip::showText(place, plainToolTip(text), &window);
    hide();
    for (const auto &[name, text] : texts) {
        std::vector<double> shows;
        for (int run = 0; run < 7; ++run) {
            if (run % 2 == 1)
                hide();
            shows.push_back(milliseconds([&] {
                QToolTip::showText(place, plainToolTip(QString::number(run) + text), &window);
                test::settle();
            }));
        }
        report(name, median(shows), "ms", 16);
    }
});

} // namespace
} // namespace tovra::bench
