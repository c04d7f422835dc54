#include "Tovra/Backups/RestoreView.h"

#include "Tovra/Backups/ProgressCard.h"
#include "Tovra/Backups/ShellBanner.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/AppModel.h"
#include "Tovra/Sidebar/TypeToConfirm.h"
#include "TovraCore/Backup/BackupCatalog.h"
#include "TovraCore/Catalog/SchemaCatalog.h"
#include "TovraCore/Server/ServerFlavor.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QRadioButton>

namespace tovra {

namespace {

/// Shows the first of two boxes that take turns in one place if `isFirst`, else the second. The one that goes makes
/// room first.
void showOneOf(bool isFirst, QWidget *first, QWidget *second)
{
    setShown(isFirst ? second : first, false);
    setShown(isFirst ? first : second, true);
}

/// "~" in place of a leading home folder only.
QString homeShortened(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return "~";
    return path.startsWith(home + '/') ? '~' + path.mid(home.size()) : path;
}

QString databaseCount(const DumpInfo &dump)
{
    return counted(dump.schemas.size(), "database");
}

Label *sectionLabel(const UIText &text)
{
    return (new Label(text.toUpper(), TextStyle::caption, Palette::tertiary))->weight(QFont::DemiBold);
}

Surface *card(Box &content)
{
    return content.margins(16).on(Surface::Level::card);
}

} // namespace

/// Takes a dumped folder from the file manager.
class DropZone : public QWidget
{
public:
    explicit DropZone(std::function<void(const QString &)> dropped) : m_dropped(std::move(dropped))
    {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (!event->mimeData()->hasUrls())
            return;
        event->acceptProposedAction();
        setHovered(true);
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { setHovered(false); }
    void dropEvent(QDropEvent *event) override
    {
        setHovered(false);
        event->acceptProposedAction();
        const QList<QUrl> urls = event->mimeData()->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile())
            m_dropped(urls.first().toLocalFile());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor color = m_hovered ? Palette::accent() : Palette::secondary();
        if (!m_hovered)
            color.setAlphaF(0.4);
        QPen pen(color, 2, Qt::CustomDashLine);
        pen.setDashPattern({4, 3});
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 16, 16);
    }

private:
    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        update();
    }

    std::function<void(const QString &)> m_dropped;
    bool m_hovered = false;
};

RestoreView::RestoreView(AppModel &app, ConnectionSession &session)
    : m_app(app), m_state(app, session.profile().id, this)
{
    setObjectName("restoreView");
    m_sources = makeSources();
    m_progress = new ProgressCard;
    m_runningTitle = (new Label({}, TextStyle::headline))->eliding();
    m_running = card(Column{m_runningTitle, m_progress}.spacing(8));
    m_chosen = Column{makeDumpCard(), makeTargetCard(), makePreflightCard(), makeActionBar()}.spacing(18).widget();

    auto *page = new QWidget;
    Column{
        new PageHeader("Restore", "Parallel loading with deferred indexes. Interrupted restores resume where they "
                                  "stopped."),
        new ShellBanner(app),
        m_running,
        m_sources,
        m_chosen,
        stretch,
    }
        .spacing(18)
        .margins(24)
        .attachTo(page);
    Theme::follow(page, [page] { page->setMaximumWidth(scaled(860)); });
    auto *centred = new QWidget;
    Row{stretch, grow(page, 100), stretch}.attachTo(centred);
    Column{new ScrollArea(centred)}.attachTo(this);

    connect(&m_state, &RestoreState::changed, this, &RestoreView::refresh);
    connect(&m_state, &RestoreState::undoOffered, this, &RestoreView::offerUndo);
    connect(&app, &AppModel::operationsChanged, this, &RestoreView::refreshRunning);
    connect(&app, &AppModel::operationsChanged, this, &RestoreView::backupsChanged);
    connect(&app, &AppModel::jobsChanged, this, [this] {
        loadRecent();
        loadCloud();
    });
    // Another screen hands a dump in through the session, such as a job's latest.
    const auto handedIn = [this, &session] {
        if (session.restoreDump())
            m_state.open(*session.restoreDump());
    };
    connect(&session, &ConnectionSession::restoreDumpRequested, this, handedIn);
    handedIn();
    for (const Operation *op : app.operations()) {
        if (op->isFinished())
            m_endedBackups.insert(op->id);
    }
    loadRecent();
    loadCloud();
    refresh();
}

QWidget *RestoreView::makeSources()
{
    m_dumpError = (new Label({}, TextStyle::callout, Palette::danger))->wrapping()->centered();
    m_dumpError->setObjectName("dumpError");
    Button *choose = named(new Button("Choose Folder…", Button::Role::primary), "chooseFolder");
    choose->onClick([this] {
        FileChooser::openFolder(this, {.title = "Restore"},
                                [this](const QString &folder) { m_state.open(DumpLocation{folder}); });
    });
    m_dropZone = new DropZone([this](const QString &folder) { m_state.open(DumpLocation{folder}); });
    m_dropZone->setObjectName("dropZone");
    Column{
        aligned(new SymbolView("arrow.down.doc", Palette::accent, 40), Qt::AlignHCenter),
        (new Label("Drop a backup folder here", TextStyle::title3))->weight(QFont::DemiBold)->centered(),
        (new Label("Any MySQL Shell dump works — from Tovra or from util.dumpInstance / dumpSchemas.", TextStyle::body,
                   Palette::secondary))
            ->centered()
            ->wrapping(),
        aligned(choose, Qt::AlignHCenter),
        m_dumpError,
    }
        .spacing(12)
        .margins(40)
        .attachTo(m_dropZone);

    m_cloud = named(new RowList, "cloudBackups");
    m_cloudSpinner = new Spinner(12);
    m_cloudError = (new Label({}, TextStyle::caption, Palette::danger))->wrapping();
    m_cloudEmpty = new Label("No backups in the bucket yet.", TextStyle::caption, Palette::secondary);
    connect(m_cloud, &RowList::chosen, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_cloudDumps.size() && m_cloudDumps[size_t(index)].complete)
            m_state.open(m_cloudDumps[size_t(index)].location);
    });
    m_cloudBox = named(
        Column{
            Row{new Label("Cloud backups", TextStyle::headline), m_cloudSpinner, stretch,
                named(iconButton("arrow.clockwise", "Refresh"), "refreshCloud")->small()->onClick([this] {
                    loadCloud();
                })}
                .spacing(8),
            m_cloudError,
            m_cloud,
            m_cloudEmpty,
        }
            .spacing(8)
            .widget(),
        "cloudSection");

    m_recent = named(new RowList, "recentBackups");
    m_recentNote = new Label({}, TextStyle::caption, Palette::secondary);
    connect(m_recent, &RowList::chosen, this, [this](int index) {
        if (index >= 0 && size_t(index) < m_recentDumps.size())
            m_state.open(m_recentDumps[size_t(index)].location);
    });
    m_recentBox = Column{new Label("Recent backups", TextStyle::headline), m_recentNote, m_recent}.spacing(8).widget();
    return Column{m_dropZone, m_cloudBox, m_recentBox}.spacing(18).widget();
}

void RestoreView::showDumps(RowList *list, const std::vector<DumpInfo> &dumps)
{
    std::vector<ListRow> rows;
    for (const DumpInfo &dump : dumps | std::views::take(maxListed)) {
        QStringList subtitle{QLocale().toString(dump.date.toLocalTime(), QLocale::ShortFormat), databaseCount(dump)};
        if (dump.location.cloud)
            subtitle << dump.location.cloud->bucket;
        rows.push_back({.symbol = dump.location.isCloud() ? "icloud" : "shippingbox",
                        .tint = Palette::accent,
                        .title = QFileInfo(dump.location.path).dir().dirName(),
                        .subtitle = subtitle.join(" · "),
                        .trailing = (dump.complete ? QString() : "incomplete · ") + byteCount(dump.diskBytes),
                        .trailingSymbol = "chevron.right",
                        .dimmed = !dump.complete,
                        .toolTip = dump.complete ? QString() : "This backup never finished, so it can't be restored."});
    }
    list->setRows(std::move(rows));
    setShown(list, !dumps.empty());
}

void RestoreView::loadRecent()
{
    // Folders may be slow, so they are read elsewhere. Only complete dumps are offered.
    m_recentLoad = runInBackground(
        this,
        [jobs = m_app.jobs()] {
            std::vector<DumpInfo> dumps;
            QStringList errors;
            for (const BackupJob &job : jobs) {
                try {
                    for (DumpInfo &dump : BackupCatalog::dumps(job.jobFolder()))
                        if (dump.complete)
                            dumps.push_back(std::move(dump));
                } catch (const std::exception &error) {
                    errors << job.name + ": " + errorText(error);
                }
            }
            std::ranges::stable_sort(dumps, std::greater{}, &DumpInfo::date);
            dumps.resize(std::min(dumps.size(), size_t(maxListed)));
            return std::pair(dumps, errors.value(errors.size() - 1));
        },
        [this](Outcome<std::pair<std::vector<DumpInfo>, QString>> found) {
            m_recentDumps = found ? found->first : std::vector<DumpInfo>{};
            showDumps(m_recent, m_recentDumps);
            m_recentNote->setText(found ? found->second : found.error());
            m_recentNote->setInk(Palette::danger);
            setShown(m_recentNote, !m_recentNote->text().isEmpty());
            setShown(m_recentBox, !m_recentDumps.empty() || !m_recentNote->text().isEmpty());
        });
}

void RestoreView::loadCloud()
{
    std::vector<BackupJob> jobs;
    std::ranges::copy_if(m_app.jobs(), std::back_inserter(jobs),
                         [](const BackupJob &job) { return job.cloud.has_value(); });
    setShown(m_cloudBox, !jobs.empty());
    m_cloudError->clear();
    m_cloudError->hide();
    m_cloudEmpty->hide();
    setShown(m_cloudSpinner, !jobs.empty());
    if (jobs.empty()) {
        m_cloudLoad = {};
        m_cloudDumps.clear();
        return;
    }
    // Each bucket is listed in turn; one that fails leaves the others' dumps listed and names its job.
    m_cloudLoad = runInBackground(
        this,
        [jobs](const TaskContext &context) {
            std::vector<DumpInfo> dumps;
            QString error;
            for (const BackupJob &job : jobs) {
                try {
                    std::ranges::move(CloudCatalog::dumps(job, context.stopToken()), std::back_inserter(dumps));
                } catch (const std::exception &failure) {
                    error = job.name + ": " + errorText(failure);
                }
            }
            std::ranges::stable_sort(dumps, std::greater{}, &DumpInfo::date);
            return std::pair(dumps, error);
        },
        [this](Outcome<std::pair<std::vector<DumpInfo>, QString>> found) {
            m_cloudDumps = found ? found->first : std::vector<DumpInfo>{};
            showDumps(m_cloud, m_cloudDumps);
            const QString error = found ? found->second : found.error();
            m_cloudSpinner->hide();
            m_cloudError->setText(error);
            setShown(m_cloudError, !error.isEmpty());
            setShown(m_cloudEmpty, m_cloudDumps.empty() && error.isEmpty());
        });
}

void RestoreView::backupsChanged()
{
    // A backup that has just ended is offered at once.
    bool ended = false, endedInCloud = false;
    for (const Operation *op : m_app.operations()) {
        if (op->kind != RunRecord::Kind::backup || !op->isFinished() || !m_endedBackups.insert(op->id).second)
            continue;
        ended = true;
        const auto job = op->jobID ? std::ranges::find(m_app.jobs(), *op->jobID, &BackupJob::id) : m_app.jobs().end();
        endedInCloud = endedInCloud || (job != m_app.jobs().end() && job->cloud);
    }
    if (ended)
        loadRecent();
    if (endedInCloud)
        loadCloud();
}

QWidget *RestoreView::makeDumpCard()
{
    m_dumpSymbol = new SymbolView("shippingbox.fill", Palette::accent, 34);
    m_dumpName = (new Label({}, TextStyle::headline))->eliding(Qt::ElideMiddle);
    m_dumpPlace = (new Label({}, TextStyle::caption, Palette::secondary))->eliding(Qt::ElideMiddle);
    m_dumpStats = (new Label({}, TextStyle::callout, Palette::secondary))->wrapping();
    m_dumpSchemas = (new Label({}, TextStyle::callout, Palette::secondary))->eliding();
    Button *change = named(new Button("Change", Button::Role::plain), "changeDump");
    change->onClick([this] { m_state.closeDump(); });
    return card(Row{aligned(m_dumpSymbol, Qt::AlignTop),
                    grow(Column{m_dumpName, m_dumpPlace, gap(4), m_dumpStats, m_dumpSchemas}.spacing(4)),
                    aligned(change, Qt::AlignTop)}
                    .spacing(14));
}

QWidget *RestoreView::makeTargetCard()
{
    m_targetPicker = named(new Picker, "targetPicker", "Restore into");
    m_targetPicker->onPick([this](int index) {
        if (index >= 0 && size_t(index) < m_targetIDs.size())
            m_state.setTarget(m_targetIDs[size_t(index)]);
    });
    m_environment = new EnvironmentPill;
    m_targetSpinner = new Spinner;
    m_single = makeSingleTarget();
    m_multi = makeMultiTarget();
    m_conflictBox = makeConflictChooser();
    m_advanced = makeAdvanced();
    m_advancedToggle = named(new Button("Advanced", Button::Role::plain, "chevron.right"), "advanced");
    m_advancedToggle->onClick([this] {
        setShown(m_advanced, !m_advanced->isVisible());
        m_advancedToggle->setSymbol(m_advanced->isVisible() ? "chevron.down" : "chevron.right");
    });
    Surface *surface = card(Column{
        sectionLabel("Restore into"),
        Row{withWidth(m_targetPicker, 280), m_environment, m_targetSpinner, stretch}.spacing(10),
        new Hairline,
        m_single,
        m_multi,
        m_conflictBox,
        aligned(m_advancedToggle, Qt::AlignLeft),
        m_advanced,
    }
                                .spacing(14));
    m_advanced->hide();
    return surface;
}

QWidget *RestoreView::makeSingleTarget()
{
    m_mode = named(new SegmentedControl({"New database", "Existing database"}), "targetMode");
    m_mode->onPick([this](int index) {
        edit([index](RestoreChoices &choices) {
            choices.mode = index == 0 ? RestoreTargetMode::fresh : RestoreTargetMode::existing;
        });
    });
    m_newName = named((new TextField("Database name"))->monospaced(), "newName");
    m_newName->onEdit([this](const QString &text) { edit([&](RestoreChoices &choices) { choices.newName = text; }); });
    m_nameStatus = named(new Label({}, TextStyle::caption), "nameStatus");
    m_newCaption = (new Label({}, TextStyle::caption, Palette::secondary))->wrapping();
    m_newBox = Column{Row{new SymbolView("cylinder"), grow(m_newName), m_nameStatus}.spacing(8), m_newCaption}
                   .spacing(8)
                   .widget();

    m_existingPicker = named(new Picker, "existingDatabase", "Database");
    m_existingPicker->onPick([this](int index) {
        const QString name = m_existingNames.value(index);
        edit([&](RestoreChoices &choices) { choices.existingName = name; });
    });
    m_emptyNote = named((new Label({}, TextStyle::callout, Palette::success))->wrapping(), "emptyNote");
    m_existingBox = Column{Form{{"Database", m_existingPicker}}, m_emptyNote}.spacing(10).widget();
    return Column{sectionLabel("Database"), aligned(m_mode, Qt::AlignLeft), m_newBox, m_existingBox}
        .spacing(10)
        .widget();
}

QWidget *RestoreView::makeMultiTarget()
{
    m_databases = named(new RowList, "dumpDatabases");
    m_databases->setUniformItemSizes(true);
    connect(m_databases, &RowList::chosen, this, [this](int index) {
        if (!m_state.dump() || index < 0 || index >= m_state.dump()->schemas.size())
            return;
        const QString name = m_state.dump()->schemas[index];
        edit([&](RestoreChoices &choices) {
            if (!choices.selected.removeOne(name))
                choices.selected << name;
        });
    });
    return Column{sectionLabel("Databases in this backup"), m_databases}.spacing(10).widget();
}

QWidget *RestoreView::makeConflictChooser()
{
    m_conflictQuestion = named((new Label({}, TextStyle::callout))->wrapping(), "conflictQuestion");
    Column choices;
    for (const RestoreConflict conflict : allCases<RestoreConflict>()) {
        auto *choice = named(new QRadioButton(plainTitle(label(conflict))), "conflict." + rawValue(conflict));
        connect(choice, &QRadioButton::clicked, this,
                [this, conflict] { edit([&](RestoreChoices &choices) { choices.conflict = conflict; }); });
        m_conflictChoices.push_back(choice);
        choices.add(aligned(choice, Qt::AlignLeft));
    }
    m_backupFirst = named(new Switch("Back up the current data first (recommended)"), "backupFirst");
    m_backupFirst->onToggle([this](bool on) { edit([&](RestoreChoices &choices) { choices.backupFirst = on; }); });
    m_replaceNote = new Banner(Banner::Tone::warning);
    return Column{m_conflictQuestion, choices.spacing(6), m_backupFirst, m_replaceNote}.spacing(10).widget();
}

QWidget *RestoreView::makeAdvanced()
{
    m_threads = named(new NumberField(0, 64), "threads", "Threads");
    m_threadsText = new Label({}, TextStyle::body);
    connect(m_threads, &QSpinBox::valueChanged, this, [this](int value) {
        if (value != m_state.options().threads)
            editOptions([&](RestoreOptions &options) { options.threads = value; });
    });
    m_deferIndexes = named(new EnumPicker<DeferIndexes>, "deferIndexes", "Build indexes");
    static_cast<EnumPicker<DeferIndexes> *>(m_deferIndexes)->onPick([this](DeferIndexes value) {
        editOptions([&](RestoreOptions &options) { options.deferIndexes = value; });
    });
    const auto toggle = [this](const char *name, const char *title, bool RestoreOptions::*field) {
        auto *control = named(new Switch(title), name);
        control->onToggle(
            [this, field](bool on) { editOptions([&](RestoreOptions &options) { options.*field = on; }); });
        return control;
    };
    m_skipBinlog =
        toggle("skipBinlog", "Skip binary log (faster; replicas won't get the data)", &RestoreOptions::skipBinlog);
    m_analyze = toggle("analyzeTables", "Analyze tables afterwards", &RestoreOptions::analyzeTables);
    m_ignoreVersion = toggle("ignoreVersion", "Ignore MySQL version differences", &RestoreOptions::ignoreVersion);
    m_loadUsers = toggle("loadUsers", "Restore users & grants", &RestoreOptions::loadUsers);
    m_startOver = toggle("startOver", "Start over (discard saved progress)", &RestoreOptions::startOver);
    return Column{Row{m_threadsText, m_threads, stretch}.spacing(10),
                  Row{new Label("Build indexes"), withWidth(m_deferIndexes, 220), stretch}.spacing(10),
                  m_skipBinlog,
                  m_analyze,
                  m_ignoreVersion,
                  m_loadUsers,
                  m_startOver}
        .spacing(8)
        .margins(0, 6, 0, 0)
        .widget();
}

QWidget *RestoreView::makePreflightCard()
{
    m_checkSpinner = new Spinner;
    Button *recheck = named(new Button("Re-check", Button::Role::plain), "recheck");
    recheck->onClick([this] { m_state.recheck(); });
    m_checkRows = new QWidget;
    m_checkRows->setObjectName("checks");
    Column{}.spacing(10).attachTo(m_checkRows);
    return card(
        Column{Row{new Label("Preflight", TextStyle::headline), m_checkSpinner, stretch, recheck}, m_checkRows}.spacing(
            12));
}

QWidget *RestoreView::makeActionBar()
{
    m_planBanner = named(new Banner(Banner::Tone::success), "plan");
    m_resumeNote =
        new Label("A previous restore was interrupted — it will resume.", TextStyle::callout, Palette::accent);
    m_resumeNote->setObjectName("resumeNote");
    m_start = named(new Button("Restore", Button::Role::primary, "arrow.counterclockwise"), "startRestore");
    m_start->setMinimumWidth(160);
    m_start->onClick([this] { askToStart(); });
    return Column{m_planBanner, Row{m_resumeNote, stretch, m_start}}.spacing(12).widget();
}

void RestoreView::edit(const std::function<void(RestoreChoices &)> &change)
{
    RestoreChoices choices = m_state.choices();
    change(choices);
    m_state.setChoices(choices);
}

void RestoreView::editOptions(const std::function<void(RestoreOptions &)> &change)
{
    RestoreOptions options = m_state.options();
    change(options);
    m_state.setOptions(options);
}

void RestoreView::refresh()
{
    const bool hasDump = m_state.dump().has_value();
    if (!hasDump)
        m_shownDump.reset();
    // Back at the choice, the lists are read again; a cloud list that found dumps stays until Refresh.
    if (!hasDump && m_sources->isHidden()) {
        loadRecent();
        if (m_cloudDumps.empty())
            loadCloud();
    }
    showOneOf(hasDump, m_chosen, m_sources);
    m_dumpError->setText(m_state.dumpError());
    setShown(m_dumpError, !m_state.dumpError().isEmpty());
    refreshRunning();
    if (!hasDump)
        return;
    refreshDump();
    refreshTarget();
    refreshPreflight();
    refreshActions();
}

void RestoreView::refreshRunning()
{
    const auto running = std::ranges::find_if(m_app.operations(), [](const Operation *op) {
        return op->kind == RunRecord::Kind::restore && !op->isFinished();
    });
    Operation *op = running == m_app.operations().end() ? nullptr : *running;
    setShown(m_running, op != nullptr);
    m_progress->show(op);
    if (op)
        m_runningTitle->setText(op->title);
}

void RestoreView::refreshDump()
{
    const DumpInfo &dump = *m_state.dump();
    // Its list of databases can be long, and laying it out again would cost each redraw.
    if (m_shownDump == dump)
        return;
    m_shownDump = dump;
    m_dumpSymbol->setSymbol(dump.complete ? "shippingbox.fill" : "shippingbox",
                            dump.complete ? Palette::accent : Palette::warning);
    m_dumpName->setText(dump.location.name());
    const QString place = dump.location.isCloud() ? dump.location.url().chopped(dump.location.name().size())
                                                  : QFileInfo(dump.location.path).dir().path();
    m_dumpPlace->setText(homeShortened(place));
    QStringList stats{"Taken " + QLocale().toString(dump.date.toLocalTime(), QLocale::ShortFormat),
                      "Data " + byteCount(dump.dataBytes.value_or(dump.diskBytes)),
                      (dump.location.isCloud() ? "In bucket " : "On disk ") + byteCount(dump.diskBytes)};
    if (dump.serverVersion) {
        const ServerFlavor flavor = ServerFlavor::parse(*dump.serverVersion);
        stats << QString("From ") + (flavor.isMariaDB ? "MariaDB " : "MySQL ")
                     + (flavor.version.isNull() ? *dump.serverVersion : flavor.version.toString());
    }
    if (!dump.complete)
        stats << "Incomplete";
    m_dumpStats->setText(stats.join("   ·   "));
    m_dumpSchemas->setText(dump.schemas.join(", "));
}

void RestoreView::refreshTarget()
{
    const DumpInfo &dump = *m_state.dump();
    const RestoreChoices &choices = m_state.choices();
    const TargetSchemas &schemas = m_state.targetSchemas();
    const auto target = m_state.target();

    QStringList names;
    m_targetIDs.clear();
    for (const ConnectionProfile &profile : m_app.connections()) {
        if (!profile.enabled)
            continue;
        names << profile.displayName();
        m_targetIDs.push_back(profile.id);
    }
    m_targetPicker->setItems(names);
    const auto shown = std::ranges::find(m_targetIDs, m_state.shownTargetID().value_or(QUuid()));
    m_targetPicker->setCurrentIndex(shown == m_targetIDs.end() ? -1 : int(shown - m_targetIDs.begin()));
    setShown(m_environment, target.has_value());
    if (target)
        m_environment->setProfile(*target);
    setShown(m_targetSpinner, m_state.isLoadingTargets());

    const bool single = dump.schemas.size() == 1;
    showOneOf(single, m_single, m_multi);
    // Hidden and shown again, the box would lay the page out anew on every redraw.
    bool conflicts = false;
    if (single) {
        const QString &source = dump.schemas[0];
        const bool fresh = choices.mode == RestoreTargetMode::fresh;
        m_mode->setCurrentIndex(fresh ? 0 : 1);
        showOneOf(fresh, m_newBox, m_existingBox);
        m_newName->showText(choices.newName);
        const NameStatus status = nameStatus(choices.newName, schemas);
        if (m_shownStatus != status) {
            m_shownStatus = status;
            using Look = std::pair<const char *, Ink>;
            const Look look = status == NameStatus::invalid ? Look{"✕ Invalid name", Palette::danger}
                              : status == NameStatus::taken ? Look{"⚠ Already exists", Palette::warning}
                                                            : Look{"✓ Available", Palette::success};
            m_nameStatus->setText(look.first);
            m_nameStatus->setInk(look.second);
        }
        const QString effective = choices.newName.isEmpty() ? source : choices.newName;
        m_newCaption->setText("Backup contains `" + source + "`. It will be created as `" + effective
                              + "`; nothing existing is touched.");

        // The server's databases change only when they are read again, not with each key typed.
        if (m_shownExisting != schemas.all) {
            m_shownExisting = schemas.all;
            m_existingNames.clear();
            QStringList items;
            std::vector<TargetSchemaInfo> sorted;
            for (const TargetSchemaInfo &schema : schemas.all) {
                if (!SchemaCatalog::systemSchemas().contains(schema.name))
                    sorted.push_back(schema);
            }
            std::ranges::sort(sorted, {}, &TargetSchemaInfo::name);
            for (const TargetSchemaInfo &schema : sorted) {
                m_existingNames << schema.name;
                items << schema.name + " — "
                             + (schema.isEmpty() ? QString("empty")
                                                 : counted(schema.tables, "table") + " · " + byteCount(schema.bytes));
            }
            m_existingPicker->setItems(items);
        }
        m_existingPicker->setCurrentIndex(int(m_existingNames.indexOf(choices.existingName)));
        const auto chosen = schemas.find(choices.existingName);
        setShown(m_emptyNote, !fresh && chosen && chosen->isEmpty());
        if (chosen && chosen->isEmpty())
            m_emptyNote->setText("`" + chosen->name + "` is empty — nothing will be overwritten.");
        conflicts = !fresh && chosen && !chosen->isEmpty();
        if (conflicts)
            refreshConflict(1, chosen->tables, chosen->bytes, false);
    } else {
        qint64 clashes = 0, tables = 0, bytes = 0;
        const QStringList &dumped = dump.schemas;
        const QSet<QString> inDump(dumped.begin(), dumped.end());
        for (const QString &name : choices.selected) {
            if (const auto schema = schemas.find(name); schema && !schema->isEmpty() && inDump.contains(name)) {
                ++clashes;
                tables += schema->tables;
                bytes += schema->bytes;
            }
        }
        // The rows read the ticks as they are drawn, so a tick only repaints the rows whose tick it changed.
        const auto rowsFrom = std::pair(dumped, static_cast<const void *>(schemas.all.data()));
        QSet<QString> ticks(choices.selected.begin(), choices.selected.end());
        if (m_shownRows == rowsFrom) {
            for (int index = 0; index < dumped.size(); ++index) {
                if (ticks.contains(dumped[index]) != m_shownTicks.contains(dumped[index]))
                    m_databases->updateRow(index);
            }
        } else
            m_databases->setRows(int(dumped.size()), [dumped, &choices, &schemas](int index) {
                const QString &name = dumped[index];
                const auto schema = schemas.find(name);
                const bool full = schema && !schema->isEmpty();
                return ListRow{.symbol = choices.selected.contains(name) ? "checkmark.square.fill" : "square",
                               .tint = Palette::accent,
                               .title = name,
                               .trailing = !schema ? QString("New")
                                           : full  ? "Exists · " + counted(schema->tables, "table") + " · "
                                                        + byteCount(schema->bytes)
                                                  : QString("Exists · empty"),
                               .badge = full ? Palette::warning : Palette::success};
            });
        m_shownRows = rowsFrom;
        m_shownTicks = std::move(ticks);
        conflicts = clashes > 0;
        if (conflicts)
            refreshConflict(clashes, tables, bytes, true);
    }
    // A resume carries on with the choices of the load it continues.
    setShown(m_conflictBox, conflicts && !m_state.canResume());

    const RestoreOptions &options = m_state.options();
    m_threads->setValue(options.threads);
    m_threadsText->setText(options.threads == 0 ? "Threads: Auto (" + QString::number(options.resolvedThreads()) + ")"
                                                : "Threads: " + QString::number(options.threads));
    static_cast<EnumPicker<DeferIndexes> *>(m_deferIndexes)->setValue(options.deferIndexes);
    m_skipBinlog->setChecked(options.skipBinlog);
    m_analyze->setChecked(options.analyzeTables);
    m_ignoreVersion->setChecked(options.ignoreVersion);
    m_loadUsers->setChecked(options.loadUsers);
    setShown(m_loadUsers, dump.hasUsers);
    m_startOver->setChecked(options.startOver);
    setShown(m_startOver, m_state.canResume() || options.startOver);
}

void RestoreView::refreshConflict(qint64 existing, qint64 tables, qint64 bytes, bool allowSkip)
{
    const RestoreChoices &choices = m_state.choices();
    m_conflictQuestion->setText(
        (existing == 1 ? QString("This database has ") : QString::number(existing) + " of these already exist with ")
        + counted(tables, "table") + " (" + byteCount(bytes) + "). What should happen?");
    // A dump of one database knows no skipping, and takes a skip that is left over as a merge.
    const RestoreConflict shown =
        !allowSkip && choices.conflict == RestoreConflict::skip ? RestoreConflict::merge : choices.conflict;
    for (size_t i = 0; i < m_conflictChoices.size(); ++i) {
        const RestoreConflict conflict = allCases<RestoreConflict>()[i];
        setShown(m_conflictChoices[i], allowSkip || conflict != RestoreConflict::skip);
        m_conflictChoices[i]->setChecked(conflict == shown);
    }
    const bool replacing = shown == RestoreConflict::replace;
    setShown(m_backupFirst, replacing);
    m_backupFirst->setChecked(choices.backupFirst);
    if (!replacing)
        m_replaceNote->setText({});
    else if (choices.backupFirst)
        m_replaceNote->set(Banner::Tone::warning, "Saved to " + homeShortened(RestoreState::safetyFolder())
                                                      + ". If this backup fails, nothing is dropped.");
    else
        m_replaceNote->set(Banner::Tone::error, "The existing data will be permanently deleted with no copy kept.");
}

void RestoreView::refreshPreflight()
{
    setShown(m_checkSpinner, m_state.isChecking());
    const std::vector<PreflightCheck> &checks = m_state.checks();
    if (m_shownChecks == checks)
        return;
    // An answer mostly repeats the one before, also after a check that found nothing yet: only the rows whose
    // finding changed are shown anew, and rows left over wait hidden for a longer answer.
    auto *rows = static_cast<QBoxLayout *>(m_checkRows->layout());
    for (size_t index = 0; index < checks.size(); ++index) {
        if (index == m_checkRowWidgets.size()) {
            m_checkRowWidgets.push_back(makeCheckRow(index));
            rows->addWidget(m_checkRowWidgets.back().row);
            tabWhereMade(m_checkRowWidgets.back().row, m_checkRows);
        }
        CheckRow &row = m_checkRowWidgets[index];
        if (row.shown != checks[index])
            showCheck(row, checks[index]);
        setShown(row.row, true);
    }
    for (size_t index = checks.size(); index < m_checkRowWidgets.size(); ++index)
        m_checkRowWidgets[index].row->hide();
    m_shownChecks = checks;
}

RestoreView::CheckRow RestoreView::makeCheckRow(size_t index)
{
    CheckRow made{.symbol = new SymbolView({}),
                  .title = (new Label)->weight(QFont::Medium)->wrapping(),
                  .detail = (new Label({}, TextStyle::caption, Palette::secondary))->wrapping(),
                  .fix = named((new Button("Fix"))->small(), "fix")};
    made.fix->onClick([this, index] {
        if (index < m_shownChecks.size())
            askToFix(m_shownChecks[index]);
    });
    made.row = Row{aligned(made.symbol, Qt::AlignTop), grow(Column{made.title, made.detail}.spacing(2)),
                   aligned(made.fix, Qt::AlignTop)}
                   .spacing(10)
                   .widget();
    return made;
}

void RestoreView::showCheck(CheckRow &row, const PreflightCheck &check)
{
    using enum PreflightCheck::Level;
    using Look = std::pair<const char *, Ink>;
    const Look look = check.level == ok        ? Look{"checkmark.circle.fill", Palette::success}
                      : check.level == warning ? Look{"exclamationmark.triangle.fill", Palette::warning}
                                               : Look{"xmark.octagon.fill", Palette::danger};
    row.symbol->setSymbol(look.first, look.second);
    row.title->setText(check.title);
    row.detail->setText(check.detail);
    setShown(row.fix, check.fix.has_value());
    if (check.fix)
        row.fix->tip(*check.fix);
    row.shown = check;
}

void RestoreView::refreshActions()
{
    const RestorePlan plan = m_state.plan();
    if (plan.problem)
        m_planBanner->set(Banner::Tone::warning, *plan.problem);
    else
        m_planBanner->set(plan.destructive ? Banner::Tone::error : Banner::Tone::success, plan.summary);
    const bool resumes = m_state.canResume();
    setShown(m_resumeNote, resumes);
    m_start->setTitle(resumes ? "Resume Restore" : plan.destructive ? "Replace & Restore" : "Restore");
    m_start->setSymbol(plan.destructive ? "exclamationmark.triangle" : "arrow.counterclockwise");
    m_start->setRole(plan.destructive ? Button::Role::destructive : Button::Role::primary);
    const auto reason = m_state.whyNotReady();
    m_start->setEnabled(!reason);
    m_start->setToolTip(reason ? plainToolTip(*reason) : QString());
}

void RestoreView::askToStart()
{
    if (m_state.whyNotReady())
        return;
    m_state.freeze();
    const RestorePlan plan = m_state.plan();
    const auto target = m_state.target();
    const QString name = target ? target->displayName() : QString();
    const auto started = [this](std::stop_token, ConnectionSession::Completion done) { done(m_state.start()); };
    if (m_state.needsTypedConfirmation()) {
        auto *sheet = new TypeToConfirm(this, {plan.destructive ? "Replace existing data?" : "Restore into Production?",
                                               plan.summary, m_state.confirmPhrase(),
                                               plan.destructive ? "Replace & Restore" : "Restore", started});
        sheet->open();
        return;
    }
    confirm(this,
            {.title = "Restore into " + name + '?',
             .message = plan.summary + " It can be stopped and resumed at any time.",
             .action = m_state.canResume() ? "Resume Restore" : "Restore",
             .destructive = false},
            [this] {
                if (const auto refused = m_state.start())
                    m_app.showError(*refused);
            });
}

void RestoreView::askToFix(const PreflightCheck &check)
{
    const auto target = m_state.target();
    if (!target)
        return;
    if (target->readOnly) {
        m_state.applyFix(check); // which refuses, and says why
        return;
    }
    const QString detail = "Runs " + check.fix.value_or(QString()) + " on " + target->displayName() + '.'
                           + (check.undo ? " You can put it back when the restore has ended." : QString());
    if (target->environment == ConnectionEnvironment::production) {
        auto *sheet = new TypeToConfirm(this, {"Change " + target->displayName() + "?", detail, target->displayName(),
                                               "Apply Fix", [this, check](std::stop_token, auto done) {
                                                   m_state.applyFix(check);
                                                   done(std::nullopt);
                                               }});
        sheet->open();
        return;
    }
    confirm(this,
            {.title = "Change the server's setting?", .message = detail, .code = *check.fix, .action = "Apply Fix"},
            [this, check] { m_state.applyFix(check); });
}

void RestoreView::offerUndo()
{
    const auto undo = m_state.pendingUndo();
    if (!undo)
        return;
    confirm(
        this,
        {.title = "Put the setting back?",
         .message = "Before the restore, the fix for “" + undo->title + "” changed the server. Run " + undo->statement
                    + " to put it back?",
         .code = undo->statement,
         .action = "Put Back",
         .destructive = false},
        [this] { m_state.undo(); }, [this] { m_state.dismissUndo(); });
}

} // namespace tovra
