#pragma once

#include "Tovra/Kit/Kit.h"

#include <QTimer>

namespace tovra {

class QueryDocument;

/// The bar over a query's editor. Run turns into Stop during a run, and titles give way to symbols when it is narrow.
class QueryToolbar : public Surface
{
    Q_OBJECT

public:
    explicit QueryToolbar(QueryDocument &document);

    QSize minimumSizeHint() const override { return {0, Metrics::barHeight()}; }

signals:
    void runClicked();
    void runAllClicked();
    void explainClicked();
    void formatClicked();
    void historyClicked(QWidget *anchor);
    void saveClicked();
    void assistantClicked();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *) override { fit(); }
    void showEvent(QShowEvent *) override { showRunState(); }

private:
    Button *tool(const char *title, const char *symbol, const char *tip);
    void showRunState();
    void showLimit();
    void fit();

    QueryDocument &m_document;
    QSize m_fittedHint; ///< what the layout asked for after the last fit
    std::vector<std::pair<Button *, const char *>> m_tools;
    Button *m_run;
    Button *m_runAll;
    Button *m_stop;
    Button *m_explain;
    Switch *m_limits;
    Button *m_limitRows;
    Button *m_assistant;
    QTimer m_clock;
    bool m_hasRoomForRunAll = true;
};

} // namespace tovra
