#include "Tovra/Compare/ComparePages.h"
#include "Tovra/Compare/EndpointSide.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/DataCompareState.h"
#include "Tovra/Sidebar/TypeToConfirm.h"
#include "TovraCore/Base/Text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStackedWidget>

namespace tovra {

namespace {

QString plural(qsizetype count, const QString &word)
{
    return grouped(count) + ' ' + word + (count == 1 ? "" : "s");
}

ListRow resultRow(const TableDataDiff &diff, bool versioned)
{
    ListRow row{.title = diff.table, .monospaced = false};
    if (diff.skipped) {
        row.symbol = "minus.circle";
        row.tint = Palette::secondary;
        row.subtitle = *diff.skipped;
    } else if (diff.isIdentical()) {
        row.symbol = "checkmark.circle.fill";
        row.tint = Palette::success;
        row.subtitle = "Identical · " + plural(diff.sourceRows, "row");
    } else {
        row.symbol = "exclamationmark.circle.fill";
        row.tint = Palette::warning;
        QStringList counts;
        if (!diff.onlyInSource.empty())
            counts << "+" + grouped(std::ssize(diff.onlyInSource)) + " new";
        if (!diff.changed.empty())
            counts << "~" + grouped(std::ssize(diff.changed)) + " changed";
        if (!diff.onlyInTarget.empty())
            counts << "−" + grouped(std::ssize(diff.onlyInTarget)) + " only in target";
        row.detail = counts.join("  ");
        row.subtitle = DataCompareState::sample(diff);
        row.trailing = grouped(diff.sourceRows) + " vs " + grouped(diff.targetRows) + " rows";
    }
    if (versioned)
        row.detail += (row.detail.isEmpty() ? "" : "  ") + QString("· current rows only");
    return row;
}

class DataComparePage : public Surface
{
public:
    DataComparePage(AppModel &app, ConnectionSession &session)
        : m_app(app), m_session(session), m_state(session.dataCompare()), m_error(named(new Banner, "dataError")),
          m_tables(named(new Button({}), "tablesMenu")),
          m_progress(new Label({}, TextStyle::caption, Palette::secondary)), m_spinner(new Spinner),
          m_compare(
              named(new Button("Compare Data", Button::Role::primary, "arrow.triangle.2.circlepath"), "compareData")),
          m_content(new QStackedWidget), m_placeholder(new StateView), m_list(named(new RowList, "dataResults")),
          m_deletes(named(new CheckBox("Also delete rows that exist only in the target"), "includeDeletes")),
          m_copy(named(new Button("Copy SQL", Button::Role::secondary, "doc.on.doc"), "copySyncSQL")),
          m_edit(named(new Button("Edit", Button::Role::secondary, "text.cursor"), "editSyncSQL")),
          m_sync(named(new Button("Sync…", Button::Role::primary, "play.fill"), "sync"))
    {
        std::tie(m_source, m_target) =
            compareSides(app, session, m_state, "Rows as they should be. Nothing here changes.",
                         "Rows here are updated to match the source.");
        m_state.loadTables();

        m_tables->small()->withMenu([this](Menu &menu) {
            const QStringList tables = m_state.tables();
            menu.add("All " + QString::number(tables.size()),
                     [this, tables] { m_state.setChosen(QSet<QString>(tables.begin(), tables.end())); });
            menu.add("None", [this] { m_state.setChosen({}); });
            menu.addSeparator();
            for (const QString &table : tables) {
                menu.addChecked(table, m_state.chosen().contains(table), [this, table] {
                    QSet<QString> chosen = m_state.chosen();
                    if (!chosen.remove(table))
                        chosen.insert(table);
                    m_state.setChosen(chosen);
                });
            }
        });
        m_compare->onClick([this] { m_state.compare(); });
        auto *header =
            Column{
                Row{grow(m_source->card()), new SymbolView("arrow.right", Palette::secondary, 16),
                    grow(m_target->card())}
                    .spacing(12),
                // One row, so that at a small window and large text the cards keep their spacing.
                Row{new Label("Tables", TextStyle::headline), m_tables,
                    grow(note("Matched by primary key. Only a hash of each row is read to compare; full rows are read "
                              "only for the SQL.")),
                    m_spinner, m_progress, m_compare}
                    .spacing(8),
            }
                .spacing(12)
                .margins(16)
                .on(Surface::Level::panel);

        m_deletes->onToggle([this](bool on) { m_state.setIncludesDeletes(on); });
        m_copy->small()->onClick([this] {
            m_state.buildScript([this](const std::optional<QStringList> &script) {
                if (!script)
                    return;
                QGuiApplication::clipboard()->setText(withSemicolons(*script));
                m_app.show("Sync SQL copied (" + counted(script->size() - 2, "statement") + ")");
            });
        });
        m_edit->small()->onClick([this] {
            m_state.buildScript([this](const std::optional<QStringList> &script) {
                const auto &result = m_state.result();
                if (script && result && result->target.profile)
                    openInQueryTab(m_app, *result->target.profile,
                                   "-- Data sync → " + result->target.database + '\n' + withSemicolons(*script));
            });
        });
        m_sync->small()->onClick([this] { confirmSync(); });
        auto *bar = Row{m_deletes, stretch, m_copy, m_edit, m_sync}.spacing(8).margins(12).on(Surface::Level::panel);
        auto *results = new QWidget;
        Column{grow(m_list), new Hairline, bar}.spacing(0).attachTo(results);
        m_content->addWidget(m_placeholder);
        m_content->addWidget(results);

        Column{header, new Hairline, m_error, grow(m_content)}.spacing(0).attachTo(named(this, "dataCompare"));
        connect(&m_state, &DataCompareState::changed, this, &DataComparePage::refresh);
        refresh();
    }

private:
    static QString withSemicolons(const QStringList &script)
    {
        QStringList lines;
        for (const QString &statement : script)
            lines << statement + ';';
        return lines.join('\n');
    }

    void refresh()
    {
        // First, since anything that lays the page out asks the list for its rows.
        const auto &result = m_state.result();
        m_list->setRows(result ? int(result->tables.size()) : 0, [this](int row) {
            const auto &result = m_state.result();
            if (!result || row >= std::ssize(result->tables))
                return ListRow();
            const TableDataDiff &diff = result->tables[size_t(row)];
            return resultRow(diff, result->versioned.contains(diff.table));
        });
        m_source->refresh();
        m_target->refresh();
        m_error->setText(m_state.error());
        m_error->setVisible(!m_state.error().isEmpty());
        const QStringList &tables = m_state.tables();
        m_tables->setTitle(tables.isEmpty() ? "No tables in both databases"
                                            : QString::number(m_state.chosen().size()) + " of "
                                                  + counted(tables.size(), "table") + " in both databases");
        m_tables->setEnabled(!tables.isEmpty());
        m_compare->setEnabled(m_state.canCompare());
        m_spinner->setVisible(m_state.isRunning());
        m_progress->setText(m_state.progress());
        m_deletes->setChecked(m_state.includesDeletes());

        if (result && !result->tables.empty()) {
            m_content->setCurrentIndex(1);
        } else {
            m_placeholder->showEmpty("tablecells", "Compare table data",
                                     "Pick two databases and the tables to check. Tovra shows rows that are new, "
                                     "changed or missing, and writes the SQL to sync them.");
            m_content->setCurrentIndex(0);
        }
        const bool differs = !m_state.differing().empty();
        m_copy->setEnabled(differs);
        m_edit->setEnabled(differs);
        const QString refusal = m_state.syncRefusal();
        m_sync->setEnabled(refusal.isEmpty());
        const bool risky = (result && result->target.isProduction()) || m_state.includesDeletes();
        m_sync->setRole(risky ? Button::Role::destructive : Button::Role::primary);
        m_sync->tip(refusal.isEmpty() && result ? "Run the sync SQL on " + result->target.database : refusal);
    }

    void confirmSync()
    {
        if (!m_state.syncRefusal().isEmpty())
            return;
        const DataCompareState::Result &result = *m_state.result();
        const qsizetype count = std::ssize(m_state.differing());
        QString detail = "On " + result.target.description() + '.';
        if (m_state.includesDeletes())
            detail += " Rows that exist only in the target are deleted.";
        QStringList triggered;
        for (const TableDataDiff &diff : m_state.differing()) {
            if (result.triggered.contains(diff.table))
                triggered << diff.table;
        }
        if (!triggered.isEmpty())
            detail += " Triggers of " + triggered.join(", ") + " fire on these statements and may change the rows.";
        const QString database = result.target.database;
        auto *sheet = new TypeToConfirm(
            this,
            {"Sync " + plural(count, "table") + " in " + database + '?', detail, database, "Sync",
             [state = QPointer(&m_state), app = &m_app, database](std::stop_token, ConnectionSession::Completion done) {
                 if (!state)
                     return done("The compare is gone.");
                 state->sync([app, database, done](const std::optional<QString> &message) {
                     if (!message)
                         app->show("Synced " + database);
                     done(message);
                 });
             },
             false,
             // What a failed sync left differs from what was confirmed here.
             [] { return QString("Compare again, and review what it finds, before you sync again."); }});
        sheet->open();
    }

    AppModel &m_app;
    ConnectionSession &m_session;
    DataCompareState &m_state;
    EndpointSide *m_source;
    EndpointSide *m_target;
    Banner *m_error;
    Button *m_tables;
    Label *m_progress;
    Spinner *m_spinner;
    Button *m_compare;
    QStackedWidget *m_content;
    StateView *m_placeholder;
    RowList *m_list;
    CheckBox *m_deletes;
    Button *m_copy;
    Button *m_edit;
    Button *m_sync;
};

} // namespace

QWidget *makeDataComparePage(AppModel &app, ConnectionSession &session)
{
    return new DataComparePage(app, session);
}

} // namespace tovra
