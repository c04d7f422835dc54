#include "Tovra/Query/ChartCanvas.h"

#include "Tovra/Kit/Kit.h"
#include "TovraCore/Base/Text.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLineSeries>
#include <QPieSeries>
#include <QToolTip>

#include <cmath>

namespace tovra {

namespace {

using Data = ChartCanvas::Data;

QFont labelFont()
{
    return Font::kStyle(TextStyle::subheadline);
}

/// Qt Charts reads every text as markup.
QString markup(const QString &text)
{
    return text.simplified().toHtmlEscaped();
}

QString exactText(const std::optional<double> &value)
{
    return value ? QLocale().toString(*value, 'g', 15) : "NULL";
}

/// "250", "1.5K", "20M".
QString roundText(double value)
{
    for (const auto &[unit, suffix] : {std::pair(1e12, "T"), {1e9, "B"}, {1e6, "M"}, {1e3, "K"}}) {
        if (std::abs(value) >= unit && std::abs(value) < 1e15)
            return QLocale().toString(value / unit, 'g', 6) + suffix;
    }
    return QLocale().toString(value, 'g', 6);
}

/// Round values, evenly spaced, from below the least value to above the greatest. Zero is among them.
std::vector<double> ticks(const Data &data)
{
    constexpr double largest = 1e300;
    double low = 0, high = 0;
    for (const ChartCanvas::Series &series : data.series) {
        for (const std::optional<double> &value : series.values) {
            low = std::clamp(value.value_or(0), -largest, low);
            high = std::clamp(value.value_or(0), high, largest);
        }
    }
    if (high - low < 1 / largest)
        high = 1;
    const double rough = (high - low) / 5, power = std::pow(10, std::floor(std::log10(rough)));
    const double step = power * (rough <= power ? 1 : rough <= 2 * power ? 2 : rough <= 5 * power ? 5 : 10);
    std::vector<double> values;
    for (int i = int(std::floor(low / step)); i <= int(std::ceil(high / step)); ++i)
        values.push_back(i * step);
    return values;
}

QCategoryAxis *themedAxis(double from, double to)
{
    auto *axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    axis->setRange(from, to);
    axis->setStartValue(from - std::max(1.0, to - from));
    axis->setLabelsFont(labelFont());
    axis->setLabelsColor(Palette::secondary());
    axis->setTruncateLabels(false);
    axis->setGridLinePen(QPen(Palette::line(), 1));
    axis->setLineVisible(false);
    return axis;
}

void addBars(QChart &chart, const Data &data)
{
    auto *bars = new QBarSeries;
    bars->setBarWidth(data.labels.size() < 4 ? 0.3 : 0.7);
    for (const ChartCanvas::Series &series : data.series) {
        auto *set = new QBarSet(markup(series.name));
        for (const std::optional<double> &value : series.values)
            set->append(value.value_or(0));
        set->setBrush(Palette::series(bars->count()));
        set->setPen(Qt::NoPen);
        bars->append(set);
    }
    chart.addSeries(bars);
}

void addLines(QChart &chart, const Data &data)
{
    for (const ChartCanvas::Series &series : data.series) {
        QList<QPointF> points;
        for (size_t row = 0; row < series.values.size(); ++row) {
            if (series.values[row])
                points.emplace_back(double(row), *series.values[row]);
        }
        auto *line = new QLineSeries;
        line->setName(markup(series.name));
        line->replace(points);
        line->setPen(QPen(Palette::series(int(chart.series().size())), points.size() > 300 ? 1 : 2));
        line->setPointsVisible(points.size() <= 40);
        line->setMarkerSize(3);
        chart.addSeries(line);
    }
}

void addPie(QChart &chart, const Data &data)
{
    const std::vector<std::optional<double>> &values = data.series.front().values;
    auto *pie = new QPieSeries;
    pie->setHoleSize(0.5);
    pie->setPieSize(0.9);
    for (qsizetype row = 0; row < data.labels.size(); ++row) {
        // A share can't be negative; the legend still tells the value.
        QPieSlice *slice = pie->append(markup(shortened(data.labels[row], 28) + " · " + exactText(values[row])),
                                       std::max(0.0, values[row].value_or(0)));
        slice->setBrush(Palette::series(int(row)));
        slice->setPen(QPen(Palette::base(), 2));
    }
    chart.addSeries(pie);
}

} // namespace

ChartCanvas::ChartCanvas() : m_view(new QChartView), m_chart(m_view->chart())
{
    m_chart->setBackgroundVisible(false);
    m_chart->layout()->setContentsMargins(0, 0, 0, 0);
    m_chart->legend()->setMarkerShape(QLegend::MarkerShapeCircle);
    m_view->setRenderHint(QPainter::Antialiasing);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_view->viewport()->installEventFilter(this);
    Column{named(m_view, "chart", "Chart")}.attachTo(this);
    Theme::follow(this, [this] { rebuild(); });
}

void ChartCanvas::setData(Data data)
{
    m_data = std::move(data);
    rebuild();
}

void ChartCanvas::rebuild()
{
    m_labels = nullptr;
    m_chart->removeAllSeries();
    for (QAbstractAxis *axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    m_view->setBackgroundBrush(Palette::base());
    if (m_data.series.empty())
        return;

    const bool isPie = m_data.kind == Kind::pie;
    QLegend *legend = m_chart->legend();
    legend->setVisible(isPie || m_data.series.size() > 1);
    legend->setAlignment(isPie ? Qt::AlignRight : Qt::AlignTop);
    legend->setFont(labelFont());
    legend->setLabelColor(Palette::secondary());
    (isPie ? addPie : m_data.kind == Kind::bar ? addBars : addLines)(*m_chart, m_data);
    if (!isPie)
        addAxes();
    arrange();
}

void ChartCanvas::arrange()
{
    // A pie stays beside its legend however wide the chart is.
    const int side = m_data.kind == Kind::pie ? std::max(0, width() - height() - scaled(320)) / 2 : 0;
    m_chart->setMargins({side + 10, m_chart->legend()->isVisible() ? 4 : 20, side + 16, 6});
    placeLabels();
}

void ChartCanvas::addAxes()
{
    const std::vector<double> marks = ticks(m_data);
    const double last = double(m_data.labels.size()) - 0.5;
    QCategoryAxis *values = themedAxis(marks.front(), marks.back());
    for (const double mark : marks)
        values->append(roundText(mark), mark);
    m_labels = themedAxis(-0.5, last);
    m_labels->setGridLineVisible(false);
    m_chart->addAxis(values, Qt::AlignLeft);
    m_chart->addAxis(m_labels, Qt::AlignBottom);
    for (QAbstractSeries *series : m_chart->series()) {
        series->attachAxis(values);
        series->attachAxis(m_labels);
    }
    values->setRange(marks.front(), marks.back());
    m_labels->setRange(-0.5, last);
}

// As many labels as there is room for, evenly spaced.
void ChartCanvas::placeLabels()
{
    if (!m_labels)
        return;
    for (const QString &label : m_labels->categoriesLabels())
        m_labels->remove(label);
    m_labels->setStartValue(-1);

    const QFontMetrics metrics(labelFont());
    int widest = 0;
    for (const QString &label : std::as_const(m_data.labels))
        widest = std::max(widest, metrics.horizontalAdvance(label));
    const int gap = scaled(14);
    const double perRow = std::max(1, width() - scaled(80)) / double(m_data.labels.size());
    const auto stride = qsizetype(std::ceil((std::min(widest, scaled(72)) + gap) / perRow));
    for (qsizetype row = stride / 2; row < m_data.labels.size(); row += stride) {
        QString label = markup(metrics.elidedText(m_data.labels[row], Qt::ElideRight, int(stride * perRow) - gap + 2));
        // The axis drops a label that it already has.
        label += "<!--" + QString::number(row) + "-->";
        m_labels->append(label, double(row));
    }
}

bool ChartCanvas::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::ToolTip || !m_labels)
        return false;
    const auto *help = static_cast<QHelpEvent *>(event);
    const qsizetype row = qRound(m_chart->mapToValue(m_view->mapToScene(help->pos())).x());
    QStringList lines;
    if (row >= 0 && row < m_data.labels.size()) {
        lines << m_data.labels[row];
        for (const Series &series : m_data.series)
            lines << series.name + ": " + exactText(series.values[row]);
    }
    QToolTip::showText(help->globalPos(), lines.isEmpty() ? QString() : plainToolTip(lines.join('\n')), this);
    return true;
}

} // namespace tovra
