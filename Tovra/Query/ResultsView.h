#pragma once

#include "Tovra/Kit/Kit.h"
#include "Tovra/Model/ResultState.h"

#include <QPointer>

class QStackedLayout;

namespace tovra {

class DataGrid;
class PendingChangesBar;
class QueryDocument;
class ResultChart;
class ResultNote;
class ResultTabs;
class StatementResult;

/// The results of a query document: their tabs, the selected one as a grid or a chart, and what there is to say of it.
class ResultsView : public QWidget
{
    Q_OBJECT

public:
    explicit ResultsView(QueryDocument &document);

    /// Gives the focus to the result that is shown, its grid or its chart. Returns false when none is.
    bool focusResult();

private:
    QWidget *makeHeader();
    QWidget *makeFooter();
    void showList();
    void showSelected();
    void showBody();
    DataGrid &grid();
    StateView &placeholder();
    void showProgress();
    void showNotes();
    void exportRows(const std::optional<RowSet> &rows);

    QueryDocument &m_document;
    QPointer<StatementResult> m_shown;
    ResultTabs *m_tabs;
    Label *m_status;
    SegmentedControl *m_mode;
    Button *m_export;
    Banner *m_error = nullptr; ///< in its strip, made for the first error
    DataGrid *m_grid = nullptr;
    ResultChart *m_chart = nullptr;
    StateView *m_placeholder = nullptr;
    Pill *m_limitNote;
    ResultNote *m_editNote;
    PendingChangesBar *m_pending;
    QWidget *m_header;
    QWidget *m_errorStrip = nullptr;
    QWidget *m_footer;
    QStackedLayout *m_body;
};

} // namespace tovra
