#include "Tovra/Table/TableTab.h"

#include "Tovra/DataGrid/DataGrid.h"
#include "Tovra/DataGrid/PendingChangesBar.h"
#include "Tovra/Designer/TableDesigner.h"
#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/Assign.h"
#include "Tovra/Sidebar/ExportSheet.h"
#include "Tovra/Table/FilterBar.h"
#include "Tovra/Table/TableFooter.h"

namespace tovra {

TableTab::TableTab(TableState &state)
    : m_state(state), m_grid(new DataGrid(&state)), m_placeholder(new StateView),
      m_retry(m_placeholder->addButton(new Button("Try Again")))
{
    auto *footer = new TableFooter(state);
    auto *filters = new FilterBar(state);
    m_data = Column{filters, new Hairline, grow(m_grid)}.spacing(0).widget();
    Column{grow(m_data), new Hairline, footer}.spacing(0).attachTo(this);
    chainFocus({filters, m_grid, footer});
    Column{m_placeholder}.attachTo(m_grid->viewport());
    setFocusProxy(m_grid);

    m_retry->onClick([this] { m_state.load(); });
    m_grid->onSort([this](const QString &column) { m_state.sort(column); });
    m_grid->onExport([this](const std::optional<RowSet> &rows) { exportRows(rows); });
    connect(footer, &TableFooter::exportRequested, this, [this] { exportRows(std::nullopt); });
    connect(footer, &TableFooter::rowAdded, this, [this] { m_grid->setFocus(); });
    addShortcut(this, "⌘S", [this, footer] {
        if (m_designer && m_designer->isVisible())
            m_designer->requestApply();
        else
            footer->pendingChanges().commitWithSafety();
    });
    connect(&state, &TableState::modeChanged, this, &TableTab::showMode);

    connect(&state, &ResultState::changed, this, &TableTab::refresh);
    // Later, because the tab may be about to close, or its session to connect anew.
    connect(&state, &TableState::outdated, this, &TableTab::loadIfShown, Qt::QueuedConnection);
    refresh();
    showMode();
}

void TableTab::showMode()
{
    const bool structure = m_state.showsStructure();
    if (structure && !m_designer) {
        ConnectionSession &session = m_state.session();
        DesignState &design = session.designState(WorkspaceTab::design(m_state.schema(), m_state.table()));
        m_designer = new TableDesigner(design, true);
        // Closing the table's design tab drops the design, and a design whose table went may move to a new table's
        // tab: this mode then starts from a fresh one.
        const auto startAgain = [this, designer = QPointer(m_designer)] {
            if (!designer || m_designer != designer)
                return;
            delete std::exchange(m_designer, nullptr);
            showMode();
        };
        connect(&design, &QObject::destroyed, this, startAgain);
        connect(&design, &DesignState::changed, this, [&design, startAgain] {
            if (!design.table())
                startAgain();
        });
        static_cast<QBoxLayout *>(layout())->insertWidget(1, m_designer, 1);
    }
    m_data->setVisible(!structure);
    if (m_designer)
        m_designer->setVisible(structure);
    setFocusProxy(structure ? static_cast<QWidget *>(m_designer) : m_grid);
}

void TableTab::loadIfShown()
{
    if (isVisible())
        m_state.loadIfNeeded();
}

void TableTab::refresh()
{
    if (assign(m_shownQuery, m_state.shownQuery()))
        m_grid->scrollToTop();
    m_grid->showSort(m_state.query().orderBy, m_state.query().ascending);
    showPlaceholder();
}

void TableTab::showPlaceholder()
{
    const bool hasFailed = !m_state.isLoaded() && !m_state.isLoading() && !m_state.error().isEmpty();
    m_placeholder->setVisible(m_state.rowCount() == 0);
    m_retry->setVisible(hasFailed);
    if (m_state.rowCount() > 0)
        return;
    if (hasFailed)
        m_placeholder->showError("Couldn't load " + m_state.table(), m_state.error());
    else if (!m_shownQuery)
        m_placeholder->showLoading("Loading " + m_state.table() + "…");
    else if (m_shownQuery->page > 0)
        m_placeholder->showEmpty("tablecells", "No more rows");
    else if (!m_shownQuery->filters.empty())
        m_placeholder->showEmpty("line.3.horizontal.decrease", "No rows match the filters");
    else
        m_placeholder->showEmpty("tablecells", "This table is empty");
}

void TableTab::exportRows(const std::optional<RowSet> &rows)
{
    const ExportRequest request =
        rows ? ExportRequest::selection(m_state, *rows) : ExportRequest::table(m_state.session(), m_state.query());
    (new ExportSheet(this, request))->open();
}

} // namespace tovra
