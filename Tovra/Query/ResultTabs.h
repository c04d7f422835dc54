#pragma once

#include <QWidget>

namespace tovra {

class Button;
class QueryResults;
class StatementResult;

/// "1,200 rows" or "3 rows affected".
QString rowSummary(const StatementResult &result);
/// "12 ms" or "1.25 s".
QString timeSummary(const StatementResult &result);

/// A tab for each result of a run. Left and Right move between them, and the wheel scrolls those that don't fit;
/// `allResults` offers every one of them in a menu while some are out of view.
class ResultTabs : public QWidget
{
    Q_OBJECT

public:
    explicit ResultTabs(QueryResults &results);

    /// Measures the tabs again, and brings the selected one into view.
    void refresh();
    QStringList titles() const;
    QRect tabRect(qsizetype index) const;
    /// For the owner to place beside the tabs.
    Button *allResults() const { return m_allResults; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override { refresh(); }
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Tab
    {
        QString number;
        QString title;
        QString detail;
        int left = 0;
        int width = 0;
        bool hasEdits = false;
    };

    qsizetype tabAt(const QPoint &point) const;
    int extent() const { return m_tabs.empty() ? 0 : m_tabs.back().left + m_tabs.back().width; }
    void scrollTo(int offset);
    void fadeCutEnds(QPainter &painter) const;

    QueryResults &m_results;
    std::vector<Tab> m_tabs;
    int m_offset = 0;
    Button *m_allResults;
};

} // namespace tovra
