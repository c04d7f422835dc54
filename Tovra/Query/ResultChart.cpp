#include "Tovra/Query/ResultChart.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Query/ChartCanvas.h"
#include "TovraCore/Base/Text.h"

namespace tovra {

namespace {

using Kind = ChartCanvas::Kind;

// More than these can't be told apart.
constexpr qsizetype mostBars = 100, mostPoints = 2000, mostSlices = 10;

/// Puts the rows that get no slice of their own into the last, so that the shares stay true.
void gatherRest(ChartCanvas::Data &pie, const QueryResult &result, qsizetype column)
{
    double rest = 0;
    for (qsizetype row = mostSlices - 1; row < result.rowCount(); ++row)
        rest += std::max(0.0, ChartSuggestion::number(result.bytes(row, column)).value_or(0));
    pie.labels.back() = grouped(result.rowCount() - mostSlices + 1) + " others";
    pie.series.front().values.back() = rest;
}

Kind suitingKind(const QueryResult &result, qsizetype x)
{
    static const QRegularExpression date(R"(^\d{4}-\d\d)");
    const bool isOverTime = result.rowCount() > 2 && result.text(0, x).value_or("").contains(date);
    return isOverTime || result.rowCount() > mostBars ? Kind::line : Kind::bar;
}

Label *caption(const char *text)
{
    return new Label(text, TextStyle::callout, Palette::secondary);
}

} // namespace

ResultChart::ResultChart()
    : m_kind(named(new SegmentedControl({"Bar", "Line", "Pie"}), "chartKind", "Kind of chart")),
      m_x(named(new Picker, "chartX", "Labels")), m_series(named(new Button({}), "chartSeries", "Values")),
      m_note((new Label({}, TextStyle::subheadline, Palette::secondary))->eliding()), m_canvas(new ChartCanvas),
      m_empty(new StateView)
{
    m_kind->onPick([this](int) { draw(); });
    m_x->onPick([this](int column) {
        m_axes.x = column;
        draw();
    });
    m_series->eliding()->withMenu([this](Menu &menu) { addSeriesChoices(menu); });
    m_controls = Row{m_kind, gap(4), m_series, caption("by"), m_x, stretch, m_note}.margins(10, 8, 12, 0).widget();
    Column{m_controls, grow(m_canvas), grow(m_empty)}.spacing(0).attachTo(this);
}

void ResultChart::setResult(const QueryResult &result)
{
    m_result = result;
    m_numeric = ChartSuggestion::numericColumns(result);
    const auto suggestion = ChartSuggestion::suggest(result);
    if (suggestion && assign(m_chosenFor, result.columnNames())) {
        m_axes = *suggestion;
        if (m_axes.y.empty())
            m_axes.y = {m_numeric.front()};
        m_x->setItems(m_chosenFor);
        m_x->setCurrentIndex(int(m_axes.x));
        m_kind->setCurrentIndex(int(suitingKind(result, m_axes.x)));
    }
    draw();
}

void ResultChart::addSeriesChoices(Menu &menu)
{
    for (const qsizetype column : m_numeric) {
        menu.addChecked(m_result.columns[column].name, std::ranges::count(m_axes.y, column) > 0, [this, column] {
            if (Kind(m_kind->currentIndex()) == Kind::pie)
                m_axes.y = {column};
            else if (std::erase(m_axes.y, column) == 0 || m_axes.y.empty())
                m_axes.y.push_back(column);
            draw();
        });
    }
}

void ResultChart::draw()
{
    const bool canDraw = !m_numeric.empty() && m_chosenFor == m_result.columnNames();
    m_controls->setVisible(canDraw);
    m_canvas->setVisible(canDraw);
    m_empty->setVisible(!canDraw);
    if (!canDraw)
        return m_empty->showEmpty("chart.bar", "Nothing to chart", "A chart needs rows with a column of numbers.");

    ChartCanvas::Data data{.kind = Kind(m_kind->currentIndex())};
    const bool isPie = data.kind == Kind::pie;
    const qsizetype rows = std::min(m_result.rowCount(), isPie                    ? mostSlices
                                                         : data.kind == Kind::bar ? mostBars
                                                                                  : mostPoints);
    for (qsizetype row = 0; row < rows; ++row)
        data.labels << shortened(m_result.displayText(row, m_axes.x).value_or("NULL"), 60);
    QStringList names;
    for (const qsizetype column : m_axes.y | std::views::take(isPie ? 1 : m_axes.y.size())) {
        ChartCanvas::Series &series = data.series.emplace_back(m_result.columns[column].name);
        for (qsizetype row = 0; row < rows; ++row)
            series.values.push_back(ChartSuggestion::number(m_result.bytes(row, column)));
        names << series.name;
    }
    const bool isCut = rows < m_result.rowCount();
    if (isCut && isPie)
        gatherRest(data, m_result, m_axes.y.front());
    m_series->setTitle(shortened(names.join(", "), 40));
    m_note->setText(isCut && !isPie ? "First " + grouped(rows) + " of " + counted(m_result.rowCount(), "row")
                                    : QString());
    m_canvas->setData(std::move(data));
}

} // namespace tovra
