#pragma once

#include "Tovra/Kit/Kit.h"

#include <QPointer>

class QStackedLayout;

namespace tovra {

class AIPanel;
class AppModel;
class PlanView;
class QueryDocument;
class QueryEditor;
class QueryToolbar;
class ResultsView;

/// Shows a query document: its editor above its results or its plan, and the assistant beside them. It holds nothing
/// that must last, and asks the runner's questions while it is on screen.
class QueryTab : public Surface
{
    Q_OBJECT

public:
    QueryTab(AppModel &app, QueryDocument &document);

    QueryDocument &document() const { return m_document; }
    QueryEditor &editor() const { return *m_editor; }

protected:
    void showEvent(QShowEvent *) override;

private:
    QWidget *makeOutput();
    void makeMessages();
    void connectToolbar(QueryToolbar *toolbar);
    void showMessages();
    void showQuestion();
    void showPlan();
    void toggleAssistant();
    void showAssistant();
    void showFixTitle();
    AIPanel &assistant();

    AppModel &m_app;
    QueryDocument &m_document;
    QueryEditor *m_editor;
    QWidget *m_outputBox = nullptr;
    Banner *m_error = nullptr; ///< and the rest of the messages, made for the first
    Button *m_fix = nullptr;
    Banner *m_stopped = nullptr;
    QWidget *m_messages = nullptr;
    ResultsView *m_results;
    QStackedLayout *m_output = nullptr;
    Splitter *m_columns = nullptr;
    PlanView *m_plan = nullptr;
    AIPanel *m_assistant = nullptr;
    QPointer<Sheet> m_question;
};

} // namespace tovra
