#pragma once

#include <QWidget>

class QCategoryAxis;
class QChart;
class QChartView;

namespace tovra {

/// A chart in the theme's colours and type. Pointing at it tells the values there.
class ChartCanvas : public QWidget
{
    Q_OBJECT

public:
    enum class Kind { bar, line, pie };

    struct Series
    {
        QString name;
        std::vector<std::optional<double>> values; ///< one for each label
    };

    struct Data
    {
        Kind kind = Kind::bar;
        QStringList labels;
        std::vector<Series> series; ///< a pie shows the first
    };

    ChartCanvas();

    const Data &shown() const { return m_data; }
    void setData(Data data);

protected:
    void resizeEvent(QResizeEvent *) override { arrange(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void addAxes();
    void arrange();
    void placeLabels();

    Data m_data;
    QChartView *m_view;
    QChart *m_chart;
    QCategoryAxis *m_labels = nullptr;
};

} // namespace tovra
