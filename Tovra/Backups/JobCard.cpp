#include "Tovra/Backups/JobCard.h"

#include "Tovra/Backups/ProgressCard.h"
#include "Tovra/Backups/RunLook.h"
#include "Tovra/Backups/Stat.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Platform/FileManager.h"

namespace tovra {

namespace {

RunLook lookOf(const std::optional<RunRecord> &run)
{
    return run ? runLook(run->status) : RunLook{"circle.dashed", Palette::secondary};
}

} // namespace

JobCard::JobCard(AppModel &app, std::function<void(const BackupJob &)> onEdit)
    : Surface(Level::card), m_app(app), m_onEdit(std::move(onEdit)),
      m_name(named((new Label({}, TextStyle::headline))->eliding(), "jobName")),
      m_source((new Label({}, TextStyle::subheadline, Palette::secondary))->eliding()),
      m_destinationSymbol(new SymbolView("internaldrive", Palette::tertiary, 11)),
      m_destination((new Label({}, TextStyle::caption, Palette::tertiary))->eliding(Qt::ElideMiddle)),
      m_switch(named(new Switch, "scheduleSwitch")),
      m_switchLabel((new Label({}, TextStyle::caption))->weight(QFont::DemiBold)), m_progress(new ProgressCard),
      m_runningSpace(new QWidget), m_schedule(new Stat), m_lastRun(new Stat), m_size(new Stat),
      m_message(named((new Label({}, TextStyle::caption, Palette::secondary))->wrapping(), "lastMessage")),
      m_next(new Label({}, TextStyle::caption, Palette::secondary)), m_finding(new Spinner(12)),
      m_backUp(named(new Button("Back Up Now", Button::Role::secondary, "arrow.down.doc"), "backUpNow"))
{
    setObjectName("jobCard");
    m_switch->onToggle([this](bool on) { m_app.setEnabled(m_job, on); });
    m_switchBox = Row{m_switchLabel, m_switch}.spacing(6).widget();
    auto *actions = named(iconButton("ellipsis.circle", "Actions"), "jobActions");
    actions->withMenu([this](Menu &menu) { fillMenu(menu); });
    m_backUp->onClick([this] { m_app.runBackup(m_job); });

    m_idle =
        Column{
            Row{aligned(m_schedule, Qt::AlignTop), aligned(m_lastRun, Qt::AlignTop), aligned(m_size, Qt::AlignTop),
                stretch}
                .spacing(16),
            m_message,
            stretch,
            Row{m_finding, grow(m_next), m_backUp},
        }
            .spacing(10)
            .widget();
    Column{
        Row{
            grow(Column{m_name, m_source, Row{m_destinationSymbol, grow(m_destination)}.spacing(4)}.spacing(3)),
            aligned(m_switchBox, Qt::AlignTop),
            aligned(actions, Qt::AlignTop),
        }
            .spacing(8),
        m_progress,
        grow(m_idle),
        grow(m_runningSpace),
    }
        .spacing(12)
        .margins(16)
        .attachTo(this);
}

bool JobCard::connectionActive() const
{
    const auto profile = m_app.connection(m_job.connectionID);
    return profile && profile->enabled;
}

void JobCard::show(const BackupJob &job)
{
    m_job = job;
    const auto profile = m_app.connection(job.connectionID);
    const bool active = connectionActive();
    const QDateTime now = QDateTime::currentDateTime();

    m_name->setText(job.name);
    m_source->setText((profile ? profile->displayName() : QString("Missing connection")) + " · " + job.scope.summary());
    m_destinationSymbol->setSymbol(job.cloud ? "icloud" : "internaldrive", Palette::tertiary);
    m_destination->setText(job.destinationLabel());

    const bool scheduled = !job.schedule.isManual();
    m_switchBox->setVisible(scheduled && active);
    m_switch->setChecked(job.enabled);
    m_switchLabel->setText(job.enabled ? "Running" : "Paused");
    m_switchLabel->setInk(job.enabled ? Palette::accent : Palette::warning);
    m_switch->setToolTip(plainToolTip(job.enabled ? nativeText("Scheduled runs are on. Switch off to pause them.")
                                                  : nativeText("Scheduled runs are paused. Switch on to resume.")));

    Operation *running = m_app.operation(job);
    m_progress->show(running);
    m_progress->setVisible(running);
    m_idle->setVisible(!running);
    m_runningSpace->setVisible(running);
    if (running)
        return;

    m_schedule->set("Schedule",
                    !active       ? UIText("Paused — connection inactive")
                    : job.enabled ? UIText(job.schedule.summary())
                                  : UIText("Paused"),
                    "calendar");
    const auto last = m_app.lastRun(job);
    const RunLook look = lookOf(last);
    m_lastRun->set("Last run", last ? UIText(relativeTime(last->startedAt, now)) : UIText("Never"), look.symbol,
                   look.tint);
    m_size->setVisible(last && last->bytes);
    if (last && last->bytes)
        m_size->set("Size", byteCount(*last->bytes), "internaldrive");
    const QString message = last ? last->message.value_or(QString()) : QString();
    m_message->setVisible(!message.isEmpty());
    m_message->setText(shortened(message, 220));
    m_message->setInk(last && last->status == RunRecord::Status::failed ? Palette::danger : Palette::secondary);

    const bool finding = m_app.isFindingDump(job.id);
    const auto next = job.enabled ? job.schedule.nextRun(now) : std::nullopt;
    m_finding->setVisible(finding);
    m_next->setText(finding ? UIText("Finding the newest backup…")
                    : next  ? UIText("Next " + relativeTime(*next, now))
                            : UIText());
    m_backUp->setEnabled(active && m_app.shellStatus().state == AppModel::ShellStatus::State::ready);
}

void JobCard::fillMenu(Menu &menu)
{
    const BackupJob job = m_job;
    menu.add(
        "Edit…", [this, job] { m_onEdit(job); }, "pencil.line");
    if (!job.schedule.isManual()) {
        menu.add(
            job.enabled ? "Pause Schedule" : "Resume Schedule", [this, job] { m_app.setEnabled(job, !job.enabled); },
            "calendar");
    }
    if (!job.cloud)
        menu.add(
            "Show in Finder", [job] { FileManager::reveal(job.jobFolder()); }, "folder");
    menu.add(
        "Restore latest…", [this, job] { m_app.restoreLatest(job); }, "clock.arrow.circlepath");
    menu.addSeparator();
    menu.addDestructive("Delete", [this] { confirmDelete(); });
}

void JobCard::confirmDelete()
{
    const BackupJob job = m_job;
    confirm(window(),
            {.title = QString("Delete “" + job.name + "”?"),
             .message = QString("Existing backup files are kept in " + job.destinationLabel() + '.'),
             .action = "Delete Job"},
            [app = &m_app, job] { app->remove(job); });
}

} // namespace tovra
