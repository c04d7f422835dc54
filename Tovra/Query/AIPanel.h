#pragma once

#include "Tovra/Kit/Surface.h"
#include "TovraCore/AI/SQLAssistant.h"
#include "TovraCore/SQL/Splitter.h"

#include <QTimer>

namespace tovra {

class AIReplyView;
class AppModel;
class Banner;
class Button;
class Label;
class QueryDocument;
class SQLEditor;
class StateView;
class TextArea;

/// The assistant beside a query's editor. It shows the document's `ai`, and changes the text only when the user takes
/// a reply's SQL.
class AIPanel : public Surface
{
    Q_OBJECT

public:
    AIPanel(AppModel &app, QueryDocument &document, SQLEditor &editor);

    /// Has the document show the panel, and starts the request.
    void ask(const SQLAssistant::Task &task);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QWidget *makeHeader();
    QWidget *makeAnswer();
    QWidget *makeComposer();
    void askPrompt();
    void askAboutQuery(SQLAssistant::Task::Kind kind);
    void showAnswer();
    void showVerdict();
    void showControls();

    /// Where the query that was asked about now stands in the editor.
    std::optional<SQL::StatementRange> askedStatement() const;
    bool canReplaceWith(const QString &sql) const;
    void replaceWith(QString sql);
    void insert(const QString &sql);

    AppModel &m_app;
    QueryDocument &m_document;
    SQLEditor &m_editor;
    QTimer m_redraw;

    Label *m_model = nullptr;
    StateView *m_welcome;
    Button *m_setUp = nullptr;
    QWidget *m_answer = nullptr;
    Label *m_request = nullptr;
    AIReplyView *m_reply = nullptr;
    QWidget *m_progress = nullptr;
    Label *m_activity = nullptr;
    Banner *m_verdict = nullptr;
    QWidget *m_recovery = nullptr;
    TextArea *m_prompt = nullptr;
    Button *m_explain = nullptr;
    Button *m_optimize = nullptr;
    Button *m_ask = nullptr;
    Button *m_stop = nullptr;
};

} // namespace tovra
