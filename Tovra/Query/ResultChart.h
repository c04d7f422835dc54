#pragma once

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Analysis/ChartSuggestion.h"

namespace tovra {

class ChartCanvas;

/// Draws a result as bars, lines or a pie. It starts from the suggested columns, and the user may choose others.
class ResultChart : public QWidget
{
    Q_OBJECT

public:
    ResultChart();

    /// What the user chose stays for as long as the results have the same columns.
    void setResult(const QueryResult &result);

private:
    void addSeriesChoices(Menu &menu);
    void draw();

    QueryResult m_result;
    QStringList m_chosenFor; ///< the columns of the result that `m_axes` is about
    ChartSuggestion::Axes m_axes;
    std::vector<qsizetype> m_numeric;
    SegmentedControl *m_kind;
    Picker *m_x;
    Button *m_series;
    Label *m_note;
    QWidget *m_controls;
    ChartCanvas *m_canvas;
    StateView *m_empty;
};

} // namespace tovra
