#include "Tovra/Monitor/ProcessListPage.h"

#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/Kit/Kit.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

QString targetList(const ProcessListState::KillPlan &plan)
{
    QStringList lines;
    for (const ProcessListState::Target &target : plan.targets)
        lines << target.description + (target.isOwn ? "  (Tovra's own)" : "");
    return lines.join('\n');
}

QString threadCount(qsizetype count)
{
    return grouped(count) + (count == 1 ? " thread" : " threads");
}

} // namespace

ProcessListPage::ProcessListPage(ConnectionSession &session)
    : m_state(session), m_grid(named(new DataGrid(&m_state.grid()), "processGrid")),
      m_hideSleeping(named(new CheckBox("Hide sleeping", true), "hideSleeping")),
      m_auto(named(new CheckBox("Auto-refresh", true), "autoRefresh")),
      m_error(named((new Label({}, TextStyle::caption, Palette::danger))->eliding(), "processError")),
      m_count(named(new Label({}, TextStyle::caption, Palette::secondary), "threadCount")),
      m_killQuery(named(new Button("Kill Query"), "killQuery")),
      m_killConnection(named(new Button("Kill Connection", Button::Role::destructive), "killConnection"))
{
    m_hideSleeping->onToggle([this](bool on) { m_state.setHidesSleeping(on); });
    m_auto->onToggle([this](bool on) { m_state.setRefreshesAutomatically(on); });
    m_killQuery->small()->tip("Stop the running statement of each selected thread")->onClick([this] { kill(true); });
    m_killConnection->small()->tip("Close each selected connection")->onClick([this] { kill(false); });
    auto *bar =
        Row{
            m_hideSleeping,
            m_auto,
            gap(8),
            grow(m_error),
            m_count,
            gap(4),
            m_killQuery,
            m_killConnection,
            iconButton("arrow.clockwise", "List again")->small()->onClick([this] { m_state.refresh(); }),
        }
            .spacing(8)
            .margins(8)
            .on(Surface::Level::panel);
    Column{grow(m_grid), new Hairline, bar}.spacing(0).attachTo(named(this, "processList"));
    connect(&m_state, &ProcessListState::changed, this, &ProcessListPage::refresh);
    refresh();
}

void ProcessListPage::refresh()
{
    QStringList errors;
    if (m_state.error())
        errors << *m_state.error();
    if (m_state.killError())
        errors << *m_state.killError();
    m_error->setText(errors.join(" · "));
    m_count->setText(threadCount(m_state.shownCount()));
    // A selected thread that has ended is no longer shown, and a kill would reach nothing.
    const bool canKill = !m_state.isKilling() && !m_state.plan(false).targets.empty();
    m_killQuery->setEnabled(canKill);
    m_killConnection->setEnabled(canKill);
    m_hideSleeping->setChecked(m_state.hidesSleeping());
    m_auto->setChecked(m_state.refreshesAutomatically());
}

void ProcessListPage::kill(bool query)
{
    // The threads are those shown and selected now; a listing while the question is open changes nothing.
    const ProcessListState::KillPlan plan = m_state.plan(query);
    if (plan.targets.empty())
        return;
    const QPointer<ProcessListPage> self(this);
    const auto run = [self, plan] {
        if (self)
            self->m_state.kill(plan);
    };
    const auto askAboutOwn = [self, plan, run] {
        if (!self || !plan.includesOwn())
            return run();
        confirm(self,
                {.title = plan.query ? "Stop a statement of Tovra's own?" : "Close a connection of Tovra's own?",
                 .message = plan.query ? "Tovra itself is waiting for it, in a query tab or a page like this one."
                                       : "Whatever Tovra runs on it fails, and an open transaction is rolled back.",
                 .code = targetList(plan),
                 .action = plan.query ? "Kill Query" : "Kill Connection"},
                run);
    };
    if (query)
        return askAboutOwn();
    const qsizetype count = std::ssize(plan.targets);
    confirm(this,
            {.title = count == 1 ? "Kill this connection?" : "Kill " + QString::number(count) + " connections?",
             .message = "Their statements stop and transactions that are open are rolled back.",
             .code = targetList(plan),
             .action = "Kill Connection"},
            askAboutOwn);
}

} // namespace tovra
