#include "Tovra/Backups/JobEditor.h"

#include "Tovra/Backups/CloudFields.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Model/JobEditorState.h"

#include <QLocale>
#include <QSignalBlocker>
#include <QTimeEdit>

namespace tovra {

namespace {

using ScopeKind = JobEditorState::ScopeKind;
using ScheduleKind = JobEditorState::ScheduleKind;
using SchemaState = JobEditorState::SchemaList::State;

constexpr int labelWidth = 120;
const QStringList chunkSizes{"32M", "64M", "128M", "256M", "512M", ""};

CheckBox *optionBox(const UIText &title, JobEditorState &state, bool DumpOptions::*member)
{
    return (new CheckBox(title))->onToggle([&state, member](bool on) {
        state.edit([&](BackupJob &job) { job.options.*member = on; });
    });
}

QString tablesText(const BackupScope::Tables &tables)
{
    return tables.schema + ": " + tables.tables.join(", ");
}

} // namespace

JobEditor *JobEditor::present(QWidget *owner, AppModel &app, const BackupJob &job)
{
    auto *editor = new JobEditor(owner, app, job);
    editor->open();
    return editor;
}

JobEditor::JobEditor(QWidget *owner, AppModel &app, const BackupJob &job)
    : Sheet(owner, 520), m_app(app), m_state(new JobEditorState(app, job, this)), m_name(named(new TextField, "name")),
      m_connection(named(new Picker, "connection")), m_scope(named(new SegmentedControl, "scope")),
      m_schemaList(named(new RowList, "databases")), m_schemaSpinner(new Spinner(12)),
      m_schemaStatus((new Label({}, TextStyle::callout))->wrapping()), m_retry((new Button("Retry"))->small()),
      m_tables((new Label({}, TextStyle::callout))->wrapping()),
      m_includeUsers(named(optionBox("Include users & grants", *m_state, &DumpOptions::includeUsers), "includeUsers")),
      m_storeIn(named(new SegmentedControl({nativeText("This Mac"), "Cloud storage"}), "storeIn")),
      m_folder(named((new Label({}, TextStyle::body, Palette::secondary))->eliding(Qt::ElideMiddle), "folder")),
      m_folderCaption(note({})), m_cloud(new CloudFields(*m_state)),
      m_schedule(named(new Picker({"Manual", "Every few hours", "Daily", "Weekly"}), "schedule")),
      m_everyHours(named(new NumberField(1, 24), "everyHours")), m_weekday(named(new Picker, "weekday")),
      m_time(named(new QTimeEdit, "time")), m_scheduleCaption(note({})), m_keep(named(new NumberField(0, 365), "keep")),
      m_advancedToggle(named(new Button("Advanced", Button::Role::plain, "chevron.right"), "advanced")),
      m_threads(named(new NumberField(0, 64), "threads")),
      m_compression(named(new Picker({"zstd (recommended)", "gzip", "None"}), "compression")),
      m_level(named(new NumberField(1, 22), "level")),
      m_chunk(named(new Picker({"32M", "64M", "128M", "256M", "512M", "No chunking"}), "chunkSize")),
      m_consistent(named(optionBox("Consistent snapshot", *m_state, &DumpOptions::consistent), "consistent")),
      m_skipChecks(
          named(optionBox("Skip lock consistency check", *m_state, &DumpOptions::skipConsistencyChecks), "skipChecks")),
      m_checksum(optionBox("Write checksums", *m_state, &DumpOptions::checksum)),
      m_routines(optionBox("Routines", *m_state, &DumpOptions::includeRoutines)),
      m_events(optionBox("Events", *m_state, &DumpOptions::includeEvents)),
      m_triggers(optionBox("Triggers", *m_state, &DumpOptions::includeTriggers)),
      m_maxRate(named(new TextField("unlimited"), "maxRate")), m_enabled(named(new CheckBox("Enabled"), "enabled")),
      m_error(new Banner), m_summary(named(new Label({}, TextStyle::caption, Palette::secondary), "summary")),
      m_save(named(new Button("Save", Button::Role::primary), "save"))
{
    setObjectName("jobEditor");
    setContentsMargins({});
    hangFromTop();
    auto *form =
        Column{
            sheetHeader("externaldrive.badge.timemachine", m_state->isNew() ? "New backup" : "Edit backup"),
            identitySection(),
            whatSection(),
            whereSection(),
            whenSection(),
            keepSection(),
            advancedSection(),
        }
            .spacing(20)
            .margins(20)
            .widget();
    auto *scroll = new ScrollArea(form);
    // As tall as the window leaves room for, beside the footer and the sheet's margins.
    Theme::follow(scroll, [scroll, owner] {
        const int room = owner->window()->height() - scaled(170);
        scroll->setFixedHeight(std::clamp(room, scaled(200), scaled(560)));
    });
    Column{scroll, new Hairline, footer()}.spacing(0).attachTo(this);
    askBeforeDroppingInput(m_state->isNew() ? "Discard the new backup job?" : "Discard the changes to this job?");

    connect(m_state, &JobEditorState::changed, this, &JobEditor::refresh);
    connect(m_state, &JobEditorState::saved, this, &Sheet::accept);
    connect(&app, &AppModel::connectionsChanged, this, &JobEditor::refresh);
    refresh();
    m_name->setFocus();
}

QWidget *JobEditor::identitySection()
{
    m_name->onEdit([this](const QString &name) { m_state->edit([&](BackupJob &job) { job.name = name; }); });
    m_connection->onPick([this](int index) { pickConnection(index); });
    return Form{{"Name", m_name}, {"Connection", m_connection}}.labelWidth(labelWidth).widget();
}

QWidget *JobEditor::whatSection()
{
    m_scope->onPick([this](int index) { m_state->setScopeKind(ScopeKind(index)); });
    m_schemaList->setPlaceholder("The server has no databases of its own.");
    m_schemaList->setFixedHeight(scaled(150));
    connect(m_schemaList, &RowList::chosen, this, [this](int index) {
        const QString name = m_schemaList->row(index).title;
        m_state->setTicked(name, !m_state->ticked().contains(name));
    });
    m_retry->onClick([this] { m_state->loadSchemas(); });
    m_schemaBox =
        Column{
            Row{m_schemaSpinner, grow(m_schemaStatus), aligned(m_retry, Qt::AlignTop)}.spacing(6),
            Column{m_schemaList}.margins(1).on(Surface::Level::well),
        }
            .spacing(8)
            .widget();
    return Column{
        sectionTitle("What"), Form{{"Back up", aligned(m_scope, Qt::AlignLeft)}}.labelWidth(labelWidth),
        m_schemaBox,          m_tables,
        m_includeUsers,
    }
        .spacing(8)
        .widget();
}

QWidget *JobEditor::whereSection()
{
    m_storeIn->onPick([this](int index) { m_state->setToCloud(index == 1); });
    auto *choose = named(new Button("Choose…"), "chooseFolder");
    choose->onClick([this] { chooseFolder(); });
    m_folderBox = Column{Row{grow(m_folder), choose}, m_folderCaption}.spacing(6).widget();
    return Column{
        sectionTitle("Where"),
        Form{{"Store in", aligned(m_storeIn, Qt::AlignLeft)}}.labelWidth(labelWidth),
        m_folderBox,
        m_cloud,
    }
        .spacing(8)
        .widget();
}

QWidget *JobEditor::whenSection()
{
    QStringList days;
    for (int day = 1; day <= 7; ++day)
        days << QLocale().standaloneDayName(day == 1 ? 7 : day - 1);
    m_weekday->setItems(days);
    m_time->setDisplayFormat("HH:mm");
    m_schedule->onPick([this](int index) { m_state->setScheduleKind(ScheduleKind(index)); });
    connect(m_everyHours, &NumberField::valueChanged, this, [this](int hours) { m_state->setEveryHours(hours); });
    m_weekday->onPick([this](int index) { m_state->setWeekday(index + 1); });
    connect(m_time, &QTimeEdit::timeChanged, this, [this](QTime time) { m_state->setTime(time); });
    return Column{
        sectionTitle("When"),
        Form{{"Schedule", m_schedule}, {"Every", m_everyHours}, {"Day", m_weekday}, {"Time", m_time}}.labelWidth(
            labelWidth),
        m_scheduleCaption,
    }
        .spacing(8)
        .widget();
}

QWidget *JobEditor::keepSection()
{
    connect(m_keep, &NumberField::valueChanged, this,
            [this](int keep) { m_state->edit([&](BackupJob &job) { job.retention.keepLast = keep; }); });
    return Column{sectionTitle("Keep"), Form{{"Keep the last", m_keep}}.labelWidth(labelWidth)}.spacing(8).widget();
}

QWidget *JobEditor::advancedSection()
{
    connect(m_threads, &NumberField::valueChanged, this,
            [this](int threads) { m_state->edit([&](BackupJob &job) { job.options.threads = threads; }); });
    m_compression->onPick([this](int index) {
        m_state->edit([&](BackupJob &job) { job.options.compression = allCases<Compression>()[size_t(index)]; });
    });
    connect(m_level, &NumberField::valueChanged, this,
            [this](int level) { m_state->edit([&](BackupJob &job) { job.options.compressionLevel = level; }); });
    m_chunk->onPick(
        [this](int index) { m_state->edit([&](BackupJob &job) { job.options.bytesPerChunk = chunkSizes[index]; }); });
    m_maxRate->onEdit(
        [this](const QString &rate) { m_state->edit([&](BackupJob &job) { job.options.maxRate = rate; }); });
    m_enabled->onToggle([this](bool on) { m_state->edit([&](BackupJob &job) { job.enabled = on; }); });
    m_skipBox = Column{m_skipChecks,
                       note("Needed when the account lacks RELOAD/BACKUP_ADMIN on a busy server. Tovra retries with "
                            "this automatically if the check fails.")}
                    .spacing(4)
                    .widget();
    m_advanced =
        Column{
            Form{{"Threads", m_threads},
                 {"Compression", m_compression},
                 {"Level", m_level},
                 {"Chunk size", m_chunk},
                 {"Max rate per thread (e.g. 50M)", m_maxRate}}
                .labelWidth(labelWidth),
            m_consistent,
            m_skipBox,
            m_checksum,
            m_routines,
            m_events,
            m_triggers,
            m_enabled,
        }
            .spacing(8)
            .widget();
    m_advanced->hide();
    m_advancedToggle->onClick([this] {
        m_advanced->setVisible(!m_advanced->isVisible());
        m_advancedToggle->setSymbol(m_advanced->isVisible() ? "chevron.down" : "chevron.right");
    });
    return Column{aligned(m_advancedToggle, Qt::AlignLeft), m_advanced}.spacing(8).widget();
}

QWidget *JobEditor::footer()
{
    m_save->onClick([this] { m_state->save(); });
    return Column{m_error, Row{grow(m_summary->eliding()), cancelButton(this), m_save}.spacing(8)}
        .spacing(10)
        .margins(14)
        .widget();
}

void JobEditor::pickConnection(int index)
{
    const std::vector<ConnectionProfile> &profiles = m_app.connections();
    if (index < 0 || size_t(index) >= profiles.size())
        return;
    const ConnectionProfile profile = profiles[size_t(index)];
    if (!m_state->hasDumps()) {
        m_state->setConnection(profile.id, false);
        return;
    }
    confirm(
        this,
        {.title = "Back up another connection?",
         .message =
             QString("“" + m_state->job().name + "” has backups of its connection. Backups of " + profile.displayName()
                     + " go into a new folder, under a new name, so that the two never mix."),
         .action = "Use New Folder",
         .destructive = false,
         .writes = false},
        [this, id = profile.id] { m_state->setConnection(id, true); }, [this] { refresh(); });
}

void JobEditor::chooseFolder()
{
    FileChooser::openFolder(this, {.title = "Use Folder", .path = m_state->job().destination},
                            [this](const QString &folder) { m_state->chooseFolder(folder); });
}

void JobEditor::refresh()
{
    const BackupJob job = m_state->job();
    const DumpOptions &options = job.options;
    const QSignalBlocker blockers[] = {QSignalBlocker(m_everyHours), QSignalBlocker(m_time), QSignalBlocker(m_keep),
                                       QSignalBlocker(m_threads), QSignalBlocker(m_level)};

    m_name->showText(job.name);
    QStringList names;
    int chosen = -1;
    for (const ConnectionProfile &profile : m_app.connections()) {
        if (profile.id == job.connectionID)
            chosen = int(names.size());
        names << profile.displayName();
    }
    m_connection->setItems(names);
    m_connection->setCurrentIndex(chosen);

    // What
    const std::optional<BackupScope::Tables> &tables = m_state->tables();
    QStringList scopes{"Entire server", "Selected databases"};
    if (tables)
        scopes << (tables->tables.size() == 1 ? QString("This table") : QString("These tables"));
    if (scopes != m_scope->items())
        m_scope->setItems(scopes);
    m_scope->setCurrentIndex(int(m_state->scopeKind()));
    const bool bySchema = m_state->scopeKind() == ScopeKind::schemas;
    m_schemaBox->setVisible(bySchema);
    const JobEditorState::SchemaList &schemas = m_state->schemas();
    m_schemaSpinner->setVisible(schemas.state == SchemaState::loading);
    m_retry->setVisible(schemas.state == SchemaState::failed);
    m_schemaStatus->setInk(schemas.state == SchemaState::failed ? Palette::danger : Palette::secondary);
    const QStringList missing = m_state->missingSchemas();
    m_schemaStatus->setText(schemas.state == SchemaState::loading ? UIText("Loading databases…")
                            : schemas.state == SchemaState::failed
                                ? UIText("Couldn't list the databases: " + schemas.error)
                                : UIText());
    m_schemaStatus->setVisible(schemas.state != SchemaState::loaded);
    std::vector<ListRow> rows;
    for (const QString &name : schemas.names + missing) {
        const bool isMissing = missing.contains(name);
        rows.push_back({.symbol = m_state->ticked().contains(name) ? "checkmark.circle.fill" : "circle",
                        .tint = m_state->ticked().contains(name) ? Ink(Palette::accent) : Ink(Palette::tertiary),
                        .title = name,
                        .trailing = isMissing ? nativeText("missing on the server") : QString(),
                        .dimmed = isMissing});
    }
    m_schemaList->setRows(std::move(rows));
    m_tables->setVisible(m_state->scopeKind() == ScopeKind::tables);
    if (tables)
        m_tables->setText(tablesText(*tables));
    m_includeUsers->setVisible(m_state->scopeKind() == ScopeKind::instance);
    m_includeUsers->setChecked(options.includeUsers);

    // Where
    m_storeIn->setCurrentIndex(m_state->toCloud() ? 1 : 0);
    m_folderBox->setVisible(!m_state->toCloud());
    m_cloud->setVisible(m_state->toCloud());
    m_folder->setText(job.destination);
    m_folderCaption->setText("Each backup goes into its own dated folder inside “" + job.slug() + "”.");
    m_cloud->refresh();

    // When
    const ScheduleKind schedule = m_state->scheduleKind();
    m_schedule->setCurrentIndex(int(schedule));
    m_everyHours->setVisible(schedule == ScheduleKind::everyHours);
    m_everyHours->setValue(m_state->everyHours());
    Form::setLabel(m_everyHours, m_state->everyHours() == 1 ? QString("Every hour") : QString("Hours between"));
    m_everyHours->setSuffix(m_state->everyHours() == 1 ? " hour" : " hours");
    m_weekday->setVisible(schedule == ScheduleKind::weekly);
    m_weekday->setCurrentIndex(m_state->weekday() - 1);
    m_time->setVisible(schedule == ScheduleKind::daily || schedule == ScheduleKind::weekly);
    m_time->setTime(m_state->time());
    m_scheduleCaption->setVisible(schedule != ScheduleKind::manual);
    m_scheduleCaption->setText(m_state->scheduleCaption());

    // Keep
    m_keep->setValue(job.retention.keepLast);
    Form::setLabel(m_keep, job.retention.keepLast == 0 ? QString("Keep all backups") : QString("Keep the last"));
    m_keep->setSpecialValueText(nativeText("all"));

    // Advanced
    m_threads->setValue(options.threads);
    m_threads->setSpecialValueText("Auto (" + m_state->autoThreadsText() + ')');
    m_compression->setCurrentIndex(int(options.compression));
    m_level->setVisible(options.compression != Compression::none);
    m_level->setMaximum(options.compression == Compression::gzip ? 9 : 22);
    m_level->setValue(options.compressionLevel);
    m_chunk->setCurrentIndex(int(chunkSizes.indexOf(options.bytesPerChunk)));
    m_consistent->setChecked(options.consistent);
    m_skipBox->setVisible(options.consistent);
    m_skipChecks->setChecked(options.skipConsistencyChecks);
    m_checksum->setChecked(options.checksum);
    m_routines->setChecked(options.includeRoutines);
    m_events->setChecked(options.includeEvents);
    m_triggers->setChecked(options.includeTriggers);
    m_maxRate->showText(options.maxRate);
    m_enabled->setChecked(job.enabled);

    m_error->setText(m_state->error());
    m_summary->setText(m_state->summary());
    m_save->setEnabled(m_state->canSave());
}

} // namespace tovra
