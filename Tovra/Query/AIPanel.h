#pragma once

#include "Tovra/Kit/Surface.h"
#include "Tovra/Model/Task.h"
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

    /// Where the query that was asked about now stands in the editor. Of a long script, it is nothing until a worker
    /// has found it, and the answer then shows again.
    std::optional<SQL::StatementRange> askedStatement();
    /// The query asked about, and the text and caret that it is looked for in.
    struct AskedPlace
    {
        QString text;
        quint64 revision = 0;
        qsizetype caret = 0;

        bool operator==(const AskedPlace &) const = default;
    };
    /// Of several statements that read as the one asked about, the last that starts before the caret, else the first
    /// after it. Reads the script up to there; any thread.
    static std::optional<SQL::StatementRange> findAsked(const QString &script, const AskedPlace &place);
    bool canReplaceWith(const QString &sql);
    void replaceWith(QString sql);
    void insert(const QString &sql);
    /// Sets the text that `change` makes of the present one, with the caret at the offset given, if any. A long text
    /// is changed on a worker, and `again` is called instead if the text changed meanwhile.
    void changeText(std::function<QString(QString)> change, std::optional<qsizetype> caret,
                    std::function<void()> again);

    AppModel &m_app;
    QueryDocument &m_document;
    SQLEditor &m_editor;
    QTimer m_redraw;
    std::optional<std::pair<AskedPlace, std::optional<SQL::StatementRange>>> m_asked;
    std::optional<AskedPlace> m_seeking;        ///< by a worker
    std::optional<QString> m_replacesOnceFound; ///< the SQL of a Replace that waits for the worker to find it
    Task m_findingAsked;
    Task m_changing;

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
