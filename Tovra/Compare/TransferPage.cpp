#include "Tovra/Compare/ComparePages.h"
#include "Tovra/Compare/EndpointSide.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/TransferRun.h"
#include "Tovra/Sidebar/TypeToConfirm.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/Catalog/TableInfo.h"
#include "TovraCore/SQL/Quoting.h"
#include "TovraCore/Server/MySQLClient.h"

namespace tovra {

namespace {

struct SourceTable
{
    QString name;
    qint64 rows = 0;
};

std::vector<SourceTable> readTables(MySQLClient &client, const QString &database)
{
    std::vector<SourceTable> tables;
    for (const TextRow &row : client.strings("SELECT TABLE_NAME, IFNULL(TABLE_ROWS, 0) FROM information_schema.TABLES\n"
                                             "WHERE TABLE_SCHEMA = "
                                             + SQL::literal(database)
                                             + " AND TABLE_TYPE IN ('BASE TABLE', 'SYSTEM VERSIONED') "
                                               "ORDER BY TABLE_NAME"))
        tables.push_back({field(row, 0), field(row, 1).toLongLong()});
    return tables;
}

/// The page's own choices, which start afresh each time it is shown. The copy itself lives in the session.
class TransferPage : public Surface
{
public:
    TransferPage(AppModel &app, ConnectionSession &session)
        : m_app(app), m_session(session), m_lists(new DatabaseLists(this)),
          m_runCard(named(new Surface(Level::card), "runCard")),
          m_runTitle((new Label({}, TextStyle::headline))->selectable()->wrapping()),
          m_runDetail((new Label({}, TextStyle::caption, Palette::secondary))->wrapping()), m_runBar(new ProgressBar),
          m_stop(named(new Button("Stop"), "stopTransfer")),
          m_tableCount(new Label({}, TextStyle::body, Palette::secondary)),
          m_tableNote(named((new Label({}, TextStyle::caption, Palette::secondary))->wrapping(), "tablesNote")),
          m_tableList(named(new RowList, "transferTables")),
          m_existing(named(new Picker({nativeText(label(TransferPlan::Existing::skip)),
                                       nativeText(label(TransferPlan::Existing::replace)),
                                       nativeText(label(TransferPlan::Existing::append))}),
                           "existing")),
          m_copyRows(named(new Switch("Copy rows (off = structure only)"), "copyRows")),
          m_warning(named(new Label({}, TextStyle::callout, Palette::warning), "transferWarning")),
          m_copy(named(new Button({}, Button::Role::primary, "square.and.arrow.up.on.square"), "copyTables"))
    {
        const auto failed = [this](const QString &why) { showLoadError(why); };
        m_sourceSide = new EndpointSide(
            app, *m_lists, "From", "Tables are read from here. Nothing here changes.", "source",
            [this] { return m_source; },
            [this](const Endpoint &end) {
                const bool reload = end != m_source;
                m_source = end;
                if (reload)
                    loadTables();
                refresh();
            },
            failed);
        m_targetSide = new EndpointSide(
            app, *m_lists, "To", "Tables are created or filled here.", "target", [this] { return m_target; },
            [this](const Endpoint &end) {
                m_target = end;
                refresh();
            },
            failed, true);
        EndpointSide::setDefaults(
            session, *m_lists, {}, {},
            [this](const Endpoint &source, const Endpoint &target) {
                m_source = source;
                m_target = target;
            },
            failed);

        connect(m_tableList, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
            const QString &name = m_tables[size_t(index.row())].name;
            if (!m_chosen.remove(name))
                m_chosen.insert(name);
            refresh();
        });
        m_tableList->setMinimumHeight(scaled(160));
        m_existing->onPick([this](int) { refresh(); });
        m_copyRows->setChecked(true);
        m_stop->small()->onClick([this] {
            if (TransferRun *run = m_session.transfer())
                run->stop();
        });
        m_copy->onClick([this] { copyPressed(); });

        Column{Row{grow(m_runTitle), m_stop}.spacing(8), m_runBar, m_runDetail}.spacing(8).margins(16).attachTo(
            m_runCard);
        auto *tablesCard = new Surface(Level::card);
        Column{
            Row{new Label("Tables", TextStyle::headline), m_tableCount, stretch,
                named(new Button("All"), "allTables")->small()->onClick([this] {
                    for (const SourceTable &table : m_tables)
                        m_chosen.insert(table.name);
                    refresh();
                }),
                named(new Button("None"), "noTables")->small()->onClick([this] {
                    m_chosen.clear();
                    refresh();
                })}
                .spacing(8),
            m_tableNote,
            grow(m_tableList),
        }
            .spacing(8)
            .margins(16)
            .attachTo(tablesCard);
        auto *optionsCard = new Surface(Level::card);
        Column{
            Form{{"If a table already exists", m_existing}},
            m_copyRows,
            note("Rows stream in primary-key order, 1,000 at a time. Binary and BLOB data are copied byte for byte; "
                 "TIMESTAMPs keep their instant across time zones. For a whole server of hundreds of GB, a backup + "
                 "restore is faster."),
        }
            .spacing(8)
            .margins(16)
            .attachTo(optionsCard);

        auto *content = new QWidget;
        Column{
            new PageHeader("Transfer", "Copy tables — structure and rows — to another database or connection."),
            m_runCard,
            Row{grow(m_sourceSide->card()), new SymbolView("arrow.right", Palette::secondary, 16),
                grow(m_targetSide->card())}
                .spacing(12),
            tablesCard,
            optionsCard,
            Row{m_warning, stretch, m_copy}.spacing(8),
            stretch,
        }
            .spacing(16)
            .margins(24)
            .attachTo(content);
        content->setMaximumWidth(scaled(820));
        auto *centred = new QWidget;
        Row{stretch, grow(content, 100), stretch}.spacing(0).attachTo(centred);
        m_scroll = new ScrollArea(centred);
        Column{m_scroll}.spacing(0).attachTo(named(this, "transfer"));

        connect(m_lists, &DatabaseLists::changed, this, &TransferPage::refresh);
        connect(&session, &ConnectionSession::transferChanged, this, &TransferPage::refresh);
        loadTables();
        refresh();
    }

private:
    std::optional<TransferPlan> plan() const
    {
        if (!m_source.isComplete() || !m_target.isComplete() || m_chosen.isEmpty())
            return std::nullopt;
        TransferPlan plan{.source = *m_source.profile,
                          .sourceDB = m_source.database,
                          .target = *m_target.profile,
                          .targetDB = m_target.database};
        for (const SourceTable &table : m_tables) {
            if (m_chosen.contains(table.name))
                plan.tables << table.name;
        }
        if (plan.tables.isEmpty())
            return std::nullopt;
        plan.existing = TransferPlan::Existing(std::max(0, m_existing->currentIndex()));
        plan.copyData = m_copyRows->isChecked();
        return plan;
    }

    bool isRisky() const
    {
        return m_existing->currentIndex() == int(TransferPlan::Existing::replace) || m_target.isProduction();
    }

    void showLoadError(const QString &why)
    {
        m_loadError = why;
        refresh();
    }

    void loadTables()
    {
        // A new source empties the list at once: a plan never takes the tables of the source before.
        m_tables.clear();
        m_chosen.clear();
        if (!m_source.isComplete()) {
            m_tablesLoad = Task();
            return refresh();
        }
        const Endpoint source = m_source;
        m_tablesLoad = runInBackground(
            this, [source] { return readTables(*MySQLClient::connect(*source.profile), source.database); },
            [this](Outcome<std::vector<SourceTable>> tables) {
                if (!tables)
                    return showLoadError(tables.error());
                m_loadError.clear();
                m_tables = std::move(*tables);
                refresh();
            });
        refresh();
    }

    void refresh()
    {
        // First, since anything that lays the page out asks the list for its rows.
        m_tableList->setRows(int(m_tables.size()), [this](int row) {
            if (row >= std::ssize(m_tables))
                return ListRow();
            const SourceTable &table = m_tables[size_t(row)];
            const bool ticked = m_chosen.contains(table.name);
            return ListRow{.symbol = ticked ? "checkmark.square.fill" : "square",
                           .tint = ticked ? Ink(Palette::accent) : Ink(Palette::secondary),
                           .title = table.name,
                           .trailing = "~" + grouped(table.rows)};
        });
        m_sourceSide->refresh();
        m_targetSide->refresh();
        m_tableCount->setText(QString::number(m_chosen.size()) + " of " + QString::number(m_tables.size()));
        m_tableNote->setInk(m_loadError.isEmpty() ? Palette::secondary : Palette::danger);
        m_tableNote->setText(!m_loadError.isEmpty()        ? m_loadError
                             : !m_tables.empty()           ? QString()
                             : m_source.database.isEmpty() ? nativeText("Pick a source database.")
                                                           : "No tables in " + m_source.database + '.');
        m_tableNote->setVisible(!m_tableNote->text().isEmpty());

        const std::optional<TransferPlan> plan = this->plan();
        const TransferRun *run = m_session.transfer();
        const bool running = run && run->isRunning();
        QString warning;
        if (plan && plan->isSameTarget())
            warning = "Source and target are the same database.";
        else if (m_target.isReadOnly())
            warning = m_target.profile->displayName() + " is read-only.";
        m_warning->setText(warning);
        const qsizetype count = m_chosen.size();
        m_copy->setTitle("Copy " + QString::number(count) + (count == 1 ? " Table" : " Tables"));
        m_copy->setEnabled(plan && warning.isEmpty() && !running);
        m_copy->setRole(isRisky() ? Button::Role::destructive : Button::Role::primary);
        showRun(run);
    }

    void showRun(const TransferRun *run)
    {
        m_runCard->setVisible(run && (run->isRunning() || run->result() || run->error()));
        if (!run)
            return;
        m_stop->setVisible(run->isRunning());
        m_stop->setEnabled(!run->stopRequested());
        m_runBar->setVisible(run->isRunning());
        const auto tableList = [](const TransferResult &result) {
            QStringList lines;
            for (const TransferResult::Table &table : result.tables)
                lines << table.name + "  —  " + table.note.value_or(counted(table.rows, "row"));
            return lines.join('\n');
        };
        if (run->isRunning() && run->progress()) {
            const TransferProgress &report = *run->progress();
            const double within =
                report.estimatedRows >= 1 ? std::min(1.0, double(report.rows) / report.estimatedRows) : 0;
            m_runBar->setFraction((report.index + within) / double(std::max<qsizetype>(report.count, 1)));
            m_runTitle->setText(report.table + "  ·  table " + QString::number(report.index + 1) + " of "
                                + QString::number(report.count));
            m_runDetail->setText(counted(report.rows, "row") + " copied"
                                 + (report.estimatedRows >= 1 ? " of ~" + grouped(report.estimatedRows) : QString()));
        } else if (run->isRunning()) {
            m_runBar->setFraction(std::nullopt);
            m_runTitle->setText(nativeText("Connecting…"));
            m_runDetail->clear();
        } else if (run->error()) {
            m_runTitle->setInk(Palette::danger);
            m_runTitle->setText("Stopped: " + *run->error());
            m_runDetail->setText("Tables before the error were copied.");
        } else if (run->result()) {
            const TransferResult &result = *run->result();
            m_runTitle->setInk(result.cancelled ? Palette::warning : Palette::success);
            m_runTitle->setText(result.cancelled
                                    ? "Stopped — " + counted(result.totalRows(), "row") + " copied"
                                    : "Copied " + counted(result.totalRows(), "row") + " into " + run->plan().targetDB);
            m_runDetail->setText(tableList(result));
        }
        if (run->isRunning())
            m_runTitle->setInk(Palette::text);
    }

    void copyPressed()
    {
        const std::optional<TransferPlan> plan = this->plan();
        if (!plan)
            return;
        if (!isRisky())
            return start(*plan);
        const qsizetype count = plan->tables.size();
        QString detail = QString::number(count) + (count == 1 ? " table from " : " tables from ")
                         + m_source.description() + " → " + m_target.description() + '.';
        const bool replaces = plan->existing == TransferPlan::Existing::replace;
        if (replaces)
            detail += " Tables with the same names are dropped first.";
        auto *sheet = new TypeToConfirm(
            this,
            {(replaces ? "Replace tables in " : "Copy into ") + plan->targetDB + '?', detail, plan->targetDB, "Copy",
             [self = QPointer(this), plan = *plan](std::stop_token, ConnectionSession::Completion done) {
                 if (self)
                     self->start(plan);
                 done(std::nullopt);
             },
             false});
        sheet->open();
    }

    void start(const TransferPlan &plan)
    {
        auto *run = new TransferRun(plan);
        m_session.setTransfer(run);
        AppModel *app = &m_app;
        connect(run, &TransferRun::finished, run, [app, run] {
            if (ConnectionSession *target = app->existingSession(run->plan().target.id))
                target->refreshCatalog();
            if (run->result() && !run->result()->cancelled)
                app->show("Copied " + counted(run->result()->totalRows(), "row") + " into " + run->plan().targetDB);
        });
        run->start();
        // The copy is started at the foot of the page, and its progress and Stop stand at the head.
        m_scroll->widget()->layout()->activate();
        m_scroll->ensureWidgetVisible(m_runCard, 0, 0);
    }

    AppModel &m_app;
    ConnectionSession &m_session;
    DatabaseLists *m_lists;
    Endpoint m_source;
    Endpoint m_target;
    std::vector<SourceTable> m_tables;
    QSet<QString> m_chosen;
    QString m_loadError;
    Task m_tablesLoad;
    EndpointSide *m_sourceSide;
    EndpointSide *m_targetSide;
    Surface *m_runCard;
    ScrollArea *m_scroll;
    Label *m_runTitle;
    Label *m_runDetail;
    ProgressBar *m_runBar;
    Button *m_stop;
    Label *m_tableCount;
    Label *m_tableNote;
    RowList *m_tableList;
    Picker *m_existing;
    Switch *m_copyRows;
    Label *m_warning;
    Button *m_copy;
};

} // namespace

QWidget *makeTransferPage(AppModel &app, ConnectionSession &session)
{
    return new TransferPage(app, session);
}

} // namespace tovra
