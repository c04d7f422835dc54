#include "Tovra/Query/QueryToolbar.h"

#include "Tovra/Model/QueryDocument.h"
#include "Tovra/Model/QueryRunner.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

constexpr int spacing = 4;
/// A quicker run shows no Stop, which would only flash, and catch the second half of a double click.
constexpr double stopDelay = 0.25;

void addLimitChoices(Menu &menu)
{
    Settings &settings = Settings::shared();
    const qint64 current = settings.get(Preferences::autoLimitRows);
    for (const qint64 rows : std::set<qint64>{100, 500, 1000, 5000, 10'000, 50'000, current}) {
        menu.addChecked(counted(rows, "row"), rows == current, [&settings, rows] {
            settings.set(Preferences::autoLimitRows, rows);
            settings.set(Preferences::autoLimit, true);
        });
    }
}

QString clockText(double seconds)
{
    const int whole = int(seconds);
    if (whole < 60)
        return QString::number(seconds, 'f', 1) + " s";
    return QString::number(whole / 60) + ':' + QString::number(whole % 60).rightJustified(2, '0');
}

} // namespace

QueryToolbar::QueryToolbar(QueryDocument &document)
    : Surface(Level::panel), m_document(document),
      m_run(named(new Button("Run", Button::Role::primary, "play.fill"), "run")),
      m_runAll(named(new Button("Run All"), "runAll")),
      m_stop(named(new Button("Stop", Button::Role::destructive, "stop.fill"), "stop", "Stop")),
      m_explain(tool("Explain", "list.bullet.indent", "Show the statement's plan, with index advice")),
      m_limits(named(new Switch("Limit"), "autoLimit", "Automatic LIMIT")),
      m_limitRows(named(new Button({}, Button::Role::plain), "autoLimitRows", "Rows of the automatic LIMIT")),
      m_assistant(tool("AI", "sparkles", "AI assistant (⌘J)"))
{
    Button *history = tool("History", "clock.arrow.circlepath", "Saved queries (in folders) and history");
    Row{
        m_run->tip("Run the selection, or the statement at the cursor (⌘↩)")->onClick([this] { emit runClicked(); }),
        m_runAll->tip("Run all statements (⇧⌘↩)")->onClick([this] { emit runAllClicked(); }),
        m_stop->tip("Stop (⌘.)")->onClick([this] { m_document.runner().stop(); }),
        gap(4),
        m_explain->onClick([this] { emit explainClicked(); }),
        tool("Format", "text.alignleft", "Format SQL (⌘I)")->onClick([this] { emit formatClicked(); }),
        new Hairline(Qt::Vertical, 16),
        gap(6),
        m_limits->onToggle([](bool limits) { Settings::shared().set(Preferences::autoLimit, limits); }),
        m_limitRows->withMenu(addLimitChoices),
        stretch,
        history->onClick([this, history] { emit historyClicked(history); }),
        tool("Save…", "bookmark", "Save query (⇧⌘S)")->onClick([this] { emit saveClicked(); }),
        m_assistant->onToggle([this](bool) { emit assistantClicked(); }),
    }
        .spacing(spacing)
        .margins(8, 0)
        .attachTo(this);
    m_limits->setToolTip(plainToolTip("Adds a LIMIT to a SELECT that has none"));
    m_limits->setFocusPolicy(Qt::TabFocus);

    m_clock.setInterval(100);
    connect(&m_clock, &QTimer::timeout, this, &QueryToolbar::showRunState);
    connect(&document.runner(), &QueryRunner::changed, this, &QueryToolbar::showRunState);
    connect(&document, &QueryDocument::showAIChanged, this, [this] { m_assistant->setChecked(m_document.showAI()); });
    m_assistant->setChecked(document.showAI());
    Settings::shared().watch(Preferences::autoLimit, this, [this] { showLimit(); });
    Settings::shared().watch(Preferences::autoLimitRows, this, [this] { showLimit(); });
    Theme::follow(this, [this] {
        setFixedHeight(Metrics::barHeight());
        showLimit();
    });
}

Button *QueryToolbar::tool(const char *title, const char *symbol, const char *tip)
{
    Button *button = named((new Button(title, Button::Role::plain, symbol))->tip(tip), title, title);
    m_tools.emplace_back(button, title);
    return button;
}

void QueryToolbar::showRunState()
{
    const QueryRunner &runner = m_document.runner();
    const bool showsStop = runner.running() && runner.elapsed() >= stopDelay;
    if (!m_hasRoomForRunAll)
        m_stop->setTitle("Stop");
    else if (showsStop)
        m_stop->setTitle(runner.stopping() ? QString("Stopping…") : "Stop  " + clockText(runner.elapsed()));
    m_stop->setEnabled(!runner.stopping());
    m_stop->setVisible(showsStop);
    m_run->setVisible(!showsStop);
    m_runAll->setVisible(!showsStop && m_hasRoomForRunAll);
    m_explain->setEnabled(!showsStop);
    if (!runner.running() || !isVisible())
        m_clock.stop();
    else if (!m_clock.isActive())
        m_clock.start();
}

void QueryToolbar::showLimit()
{
    const bool limits = Settings::shared().get(Preferences::autoLimit);
    m_limits->setChecked(limits);
    m_limitRows->setTitle(grouped(Settings::shared().get(Preferences::autoLimitRows)));
    m_limitRows->setInk(limits ? Palette::text : Palette::tertiary);
    fit();
}

bool QueryToolbar::event(QEvent *event)
{
    // A control that changed its size, such as the limit's figure, may take room that the titles had.
    if (event->type() == QEvent::LayoutRequest && layout() && layout()->sizeHint() != m_fittedHint)
        fit();
    return Surface::event(event);
}

void QueryToolbar::fit()
{
    const auto makeRoomForRunAll = [this](bool hasRoom) {
        m_hasRoomForRunAll = hasRoom;
        // Stop takes the place of the run buttons, so that nothing else moves.
        m_stop->setFixedWidth(m_run->sizeHint().width() + (hasRoom ? spacing + m_runAll->sizeHint().width() : 0));
        showRunState();
    };
    makeRoomForRunAll(true);
    const auto fits = [this] {
        layout()->invalidate();
        return layout()->sizeHint().width() <= width();
    };
    for (const auto &[button, title] : m_tools)
        button->setTitle(title);
    m_limits->setText("Limit");
    m_limitRows->show();
    for (auto tool = m_tools.rbegin(); tool != m_tools.rend() && !fits(); ++tool)
        tool->first->setTitle({});
    m_limitRows->setVisible(fits());
    if (!fits())
        m_limits->setText({});
    makeRoomForRunAll(fits());
    m_fittedHint = layout()->sizeHint();
}

} // namespace tovra
