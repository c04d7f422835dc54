#include "Tovra/SelfCheck/Checks.h"
#include "Tovra/SelfCheck/Input.h"
#include "TovraCore/Store/QueryLog.h"

#include <QElapsedTimer>

namespace tovra::UITest {

namespace {

/// Statement `index` of the text that both query tabs hold: a join of two of the 150 tables of big150.
QString report(int index)
{
    return QString(
               "-- report %1\nSELECT c.id, c.name, SUM(o.amount) AS total\nFROM t_%2 c\nJOIN t_%3 o ON o.id = c.id\n"
               "WHERE o.status = 'paid' AND o.created_at >= NOW() - INTERVAL %1 DAY\n"
               "GROUP BY c.id, c.name ORDER BY total DESC LIMIT 50;")
        .arg(index)
        .arg(index % 150 + 1)
        .arg((index + 7) % 150 + 1);
}

/// Lays the window out and draws what needs drawing, now.
void layOutAndDraw(QWidget *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(window, QEvent::UpdateRequest);
}

} // namespace

QString reportScript()
{
    QStringList statements;
    for (int index = 1; index <= 300; ++index)
        statements << report(index);
    return statements.join("\n\n");
}

double timedSwitch(AppModel &app, ConnectionSession &session, const WorkspaceTab &tab, QWidget *window)
{
    QElapsedTimer clock;
    clock.start();
    app.activate(session, tab);
    QCoreApplication::processEvents();
    layOutAndDraw(window);
    drive::wait(std::chrono::milliseconds(1));
    layOutAndDraw(window);
    return double(clock.nsecsElapsed()) / 1e6;
}

std::optional<int> tabSwitchTiming(AppModel &app)
{
    if (app.connections().size() < 2)
        return 1;
    const ConnectionProfile a = app.connections()[0], b = app.connections()[1];
    app.open(a);
    pause(2.5);
    app.open(b);
    pause(2.5);
    ConnectionSession *first = app.existingSession(a.id), *second = app.existingSession(b.id);
    if (!first || !second)
        return 1;
    QWidget *window = nullptr;
    for (QWidget *candidate : drive::windowsInOrder()) {
        if (candidate->isVisible() && candidate->windowTitle() == "Tovra") {
            window = candidate;
            break;
        }
    }
    if (!window) {
        log("no window titled Tovra");
        return 1;
    }

    const QString text = reportScript();
    // The large tabs are the ones timed, whatever other tabs the connections opened on their own.
    const WorkspaceTab firstQuery = first->newQuery(text).tab();
    const WorkspaceTab firstTable = WorkspaceTab::table("big150", "t_1");
    first->open(firstTable, true);
    const WorkspaceTab secondQuery = second->newQuery(text).tab();
    const WorkspaceTab secondTable = WorkspaceTab::table("shop", "orders");
    second->open(secondTable, true);
    pause(2.0);

    const std::vector<std::pair<ConnectionSession *, WorkspaceTab>> cycle =
        qEnvironmentVariableIsSet("TOVRA_SAME")
            ? std::vector<std::pair<ConnectionSession *, WorkspaceTab>>{{first, firstTable}, {first, firstQuery}}
            : std::vector<std::pair<ConnectionSession *, WorkspaceTab>>{
                {first, firstTable}, {second, secondTable}, {first, firstQuery}, {second, secondQuery}};
    // The log drops its oldest entries when it is full, so the baseline is its last entry rather than a count.
    const std::vector<QueryLogEntry> before = QueryLog::shared().entries();
    const std::optional<QUuid> baseline = before.empty() ? std::nullopt : std::optional(before.back().id);
    const QString roundsText = qEnvironmentVariable("TOVRA_ROUNDS");
    bool parsed = false;
    const qint64 asked = roundsText.toLongLong(&parsed);
    const qint64 rounds = parsed && roundsText == roundsText.trimmed() ? asked : 12;
    if (rounds < 1) {
        log("no rounds to time: " + QString::number(rounds));
        return 1;
    }

    std::vector<double> samples;
    for (qint64 round = 0; round < rounds; ++round) {
        const auto &[session, tab] = cycle[size_t(round) % cycle.size()];
        samples.push_back(timedSwitch(app, *session, tab, window));
        pause(0.4);
    }
    pause(3.0);

    const std::vector<QueryLogEntry> entries = QueryLog::shared().entries();
    auto sent = entries.begin();
    if (baseline) {
        const auto seen = std::ranges::find(entries, *baseline, &QueryLogEntry::id);
        sent = seen == entries.end() ? entries.begin() : std::next(seen);
    }
    for (const QueryLogEntry &entry : std::ranges::subrange(sent, entries.end())) {
        log("  sent [" + rawValue(entry.origin) + "] " + entry.connection + " · " + QString::number(entry.milliseconds)
            + " ms · " + entry.sql.left(90));
    }
    QStringList times;
    for (const double sample : samples)
        times << QString::asprintf("%.0f", sample);
    std::vector<double> sorted = samples;
    std::ranges::sort(sorted);
    log("tab switch ms: " + times.join(' ') + " | median " + QString::asprintf("%.0f", sorted[sorted.size() / 2])
        + " max " + QString::asprintf("%.0f", sorted.back()));
    return 0;
}

} // namespace tovra::UITest
