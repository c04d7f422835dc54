#pragma once

#include "Tovra/Kit/Kit.h"

class QStackedLayout;

namespace tovra {

class QueryDocument;
class SQLView;

/// The plan of a query document: its steps as a tree, its warnings, and index advice, which it never runs.
class PlanView : public QWidget
{
    Q_OBJECT

public:
    explicit PlanView(QueryDocument &document);

signals:
    void askAIClicked();

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void showPlan();
    void showJSON();

    QueryDocument &m_document;
    Pill *m_cost;
    Label *m_statement;
    Button *m_askAI;
    QWidget *m_steps;
    QWidget *m_findings;
    QBoxLayout *m_columns;
    TextArea *m_json;
    QStackedLayout *m_body;
};

} // namespace tovra
