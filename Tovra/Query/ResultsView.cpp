#include "Tovra/Query/ResultsView.h"

#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/PendingChangesBar.h"
#include "Tovra/DataGrid/ResultNote.h"
#include "Tovra/Model/QueryDocument.h"
#include "Tovra/Model/QueryRunner.h"
#include "Tovra/Query/ResultChart.h"
#include "Tovra/Query/ResultTabs.h"
#include "Tovra/Sidebar/ExportSheet.h"
#include "TovraCore/Base/Text.h"

#include <QStackedLayout>

namespace tovra {

ResultsView::ResultsView(QueryDocument &document)
    : m_document(document), m_tabs(new ResultTabs(document.runner().results())),
      m_status((new Label({}, TextStyle::subheadline, Palette::secondary))->eliding()),
      m_mode(named(new SegmentedControl({"Grid", "Chart"}), "resultMode", "Show the result as")),
      m_export(iconButton("square.and.arrow.up", "Export…")), m_limitNote(named(new Pill, "limitNote")),
      m_editNote(new ResultNote), m_pending(new PendingChangesBar), m_header(makeHeader()), m_footer(makeFooter())
{
    auto *body = new QWidget;
    m_body = new QStackedLayout(body);
    body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Column{m_header, grow(body), m_footer}.spacing(0).attachTo(this);

    addShortcut(this, "⌘S", [this] { m_pending->commitWithSafety(); });
    connect(&document.runner().results(), &QueryResults::changed, this, &ResultsView::showList);
    connect(&document.runner(), &QueryRunner::changed, this, &ResultsView::showProgress);
    connect(&document, &QueryDocument::showChartChanged, this, &ResultsView::showBody);
    showList();
    showBody();
    showNotes();
}

QWidget *ResultsView::makeHeader()
{
    m_mode->onPick([this](int index) { m_document.setShowChart(index == 1); });
    m_export->onClick([this] { exportRows(std::nullopt); });
    return Column{
        Row{grow(m_tabs), m_tabs->allResults(), m_status, aligned(m_mode, Qt::AlignVCenter), m_export}.margins(8, 0),
        new Hairline,
    }
        .spacing(0)
        .on(Surface::Level::panel);
}

QWidget *ResultsView::makeFooter()
{
    QWidget *line =
        Row{aligned(m_limitNote, Qt::AlignVCenter), m_editNote, stretch, m_pending}.margins(10, 0, 8, 0).widget();
    Theme::follow(line, [line] { line->setFixedHeight(scaled(30)); });
    return Column{new Hairline, line}.spacing(0).on(Surface::Level::panel);
}

void ResultsView::showList()
{
    const QueryResults &results = m_document.runner().results();
    m_header->setVisible(results.count() > 0);
    m_tabs->refresh();
    if (results.selected() != m_shown)
        showSelected();
}

void ResultsView::showSelected()
{
    if (m_shown)
        disconnect(m_shown, nullptr, this, nullptr);
    m_shown = m_document.runner().results().selected();
    if (m_grid)
        m_grid->setState(m_shown);
    m_pending->setState(m_shown);
    if (m_shown) {
        connect(m_shown, &ResultState::changed, this, &ResultsView::showNotes);
        connect(m_shown, &ResultState::rowsReplaced, this, &ResultsView::showBody);
    }
    showBody();
    showNotes();
}

void ResultsView::showBody()
{
    const bool hasRows = m_shown && m_shown->result().isResultSet();
    const bool showsChart = hasRows && m_document.showChart();
    m_mode->setCurrentIndex(m_document.showChart());
    m_mode->setVisible(hasRows);
    m_export->setVisible(hasRows);
    m_footer->setVisible(hasRows);
    if (showsChart && !m_chart) {
        m_body->addWidget(m_chart = new ResultChart);
        tabWhereMade(m_chart, m_header);
    }
    if (m_chart)
        m_chart->setResult(showsChart ? m_shown->result() : QueryResult());
    m_body->setCurrentWidget(showsChart ? static_cast<QWidget *>(m_chart)
                             : hasRows  ? static_cast<QWidget *>(&grid())
                                        : &placeholder());
    showProgress();
}

StateView &ResultsView::placeholder()
{
    if (!m_placeholder) {
        m_body->addWidget(m_placeholder = new StateView);
        tabWhereMade(m_placeholder, m_header);
    }
    return *m_placeholder;
}

DataGrid &ResultsView::grid()
{
    // A page whose results have no rows to show, or are shown as a chart, has no grid until it shows rows.
    if (!m_grid) {
        m_body->addWidget(m_grid = new DataGrid(m_shown));
        tabWhereMade(m_grid, m_header);
        m_grid->onExport([this](const std::optional<RowSet> &rows) { exportRows(rows); });
    }
    return *m_grid;
}

void ResultsView::showProgress()
{
    const QueryRunner &runner = m_document.runner();
    const qsizetype omitted = runner.results().omittedCount();
    QStringList notes;
    if (omitted > 0)
        notes << grouped(omitted) + " more not kept";
    if (runner.historyNote())
        notes << *runner.historyNote();
    m_status->setText(runner.progress().value_or(notes.join(" · ")));
    m_status->setVisible(!m_status->text().isEmpty());

    if (m_shown && m_shown->result().isResultSet())
        return;
    StateView &state = placeholder();
    if (m_shown) {
        state.showEmpty("checkmark.circle", rowSummary(*m_shown),
                        shortened(m_shown->result().sql.left(1000).simplified(), 120));
    } else if (runner.running()) {
        state.showLoading(runner.progress().value_or(runner.isExplaining() ? "Explaining" : "Running") + "…");
    } else if (runner.error() || runner.stoppedNote()) {
        state.showEmpty("tablecells", "No results");
    } else {
        state.showEmpty("tablecells", "Results appear here",
                        "⌘↩ runs the statement at the cursor.\n⇧⌘↩ runs them all.");
    }
}

void ResultsView::showNotes()
{
    const QString error = m_shown ? m_shown->error() : QString();
    // Made for the first error, as most results have none.
    if (!m_error && !error.isEmpty()) {
        m_error = named(new Banner, "resultError");
        m_errorStrip = Column{m_error}.margins(8).widget();
        static_cast<QBoxLayout *>(layout())->insertWidget(1, m_errorStrip);
    }
    if (m_error) {
        m_error->setText(error);
        m_errorStrip->setVisible(!error.isEmpty());
    }
    if (!m_shown)
        return;
    m_tabs->refresh();
    const auto limit = m_shown->limitNote();
    m_limitNote->set(limit.value_or(QString()), Palette::warning);
    m_limitNote->setVisible(limit.has_value());

    auto note = m_shown->note();
    if (!note && m_shown->isEditable() && !m_shown->edits().hasChanges())
        note = {ResultState::Note::Kind::editable, *m_shown->editNote()};
    m_editNote->setNote(note);
}

void ResultsView::exportRows(const std::optional<RowSet> &rows)
{
    const ExportRequest request =
        rows ? ExportRequest::selection(*m_shown, *rows) : ExportRequest::rows("Export result", m_shown->rows());
    (new ExportSheet(this, request))->open();
}

bool ResultsView::focusResult()
{
    QWidget *shown = m_body->currentWidget();
    if (!shown || shown == m_placeholder || !shown->isVisible())
        return false;
    shown->setFocus(Qt::ShortcutFocusReason);
    return true;
}

} // namespace tovra
