#pragma once

#include "Tovra/Model/AIAssistantState.h"
#include "Tovra/Model/WorkspaceTab.h"
#include "TovraCore/Analysis/QueryPlan.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <future>
#include <optional>

namespace tovra {

class ConnectionSession;
class QueryRunner;

/// What a menu asks of a query tab's editor.
enum class EditorCommand { runAll, runSelection, format };

/// The state of one query tab. Its session owns it, and deletes it when the tab closes. Main thread only.
class QueryDocument : public QObject
{
    Q_OBJECT

public:
    QueryDocument(ConnectionSession &session, const QString &text, QString schema, int number);

    ConnectionSession &session() const { return m_session; }
    const QUuid &id() const { return m_id; }
    WorkspaceTab tab() const { return WorkspaceTab::query(m_id); }
    int number() const { return m_number; }

    /// Read from the editor that holds the text, if one does; waited for while it is awaited.
    QString text() const;
    /// Puts the text in place of one that is awaited, too.
    void setText(const QString &text);
    /// Starts without its text, which comes from another thread, as a pinned text read from its file does. Until
    /// `takeArrivedText` puts it in, the document is not blank and draws no title from it, and it waits for it when
    /// the text is asked for.
    void awaitText(std::shared_future<QString> arriving) { m_arriving = std::move(arriving); }
    bool isAwaitingText() const { return m_arriving.valid(); }
    /// Waits for the awaited text, and returns whether one came; true when none is awaited.
    bool waitForText() const;
    /// Puts the awaited text in, once it has come, as a text set that the holder takes; nothing unless one is awaited.
    void takeArrivedText();
    /// Counts the changes of the text.
    quint64 revision() const { return m_revision; }
    /// Hands the text to `taken`, as `TextReader::apart` does; at once when the document holds it.
    void readApart(const QObject &context, std::function<void(QString)> taken) const
    {
        read(context, std::move(taken), false);
    }
    /// The same, of the text as it is at the call.
    void readAsAsked(const QObject &context, std::function<void(QString)> taken) const
    {
        read(context, std::move(taken), true);
    }
    /// The first units of the text, up to that many, at the cost of those alone.
    QString textHead(qsizetype length) const;
    bool isBlank() const;
    /// Adds the SQL after an empty line, or in place of a blank text. An editor that holds the text puts it in as an
    /// edit of its own, at the cost of the SQL alone.
    void append(const QString &sql);
    /// Refuses to run the text as it is now, for a text that is not what it seems, such as a statement whose
    /// secrets the log masked. Any edit lifts that.
    void holdUntilEdited() { m_isHeld = true; }
    bool isHeld() const { return m_isHeld; }

    /// How the document reads the text of an editor that holds it, and adds to it.
    struct TextReader
    {
        /// The text, or its first units up to the length given.
        std::function<QString(std::optional<qsizetype> head)> text;
        /// Whether it is all white space, without reading all of it on each edit.
        std::function<bool()> isBlank;
        /// Hands the text to `taken` on this thread, unless the context is gone by then, at little cost to this
        /// thread: a long text is copied between events, and edits meanwhile are in it, or, `asAsked`, left out.
        std::function<void(const QObject &context, std::function<void(QString)> taken, bool asAsked)> apart;
        /// Adds the SQL as `append` tells, as an edit that Undo takes back.
        std::function<void(const QString &sql)> append;
    };
    /// Lets an editor that shows the text hold it, so that a key costs the same in a script of any size: the
    /// document keeps no copy, and reads the holder's when asked, until the holder lets go.
    void holdText(const QObject *holder, TextReader read);
    /// The holder's text changed; it becomes the holder if it wasn't.
    void textEdited(const QObject *holder, TextReader read);
    /// Takes the holder's text back as the document's own. Call it before the holder is destroyed.
    void releaseText(const QObject *holder);
    /// Where the editor's caret is, so that a new editor finds it again.
    qsizetype cursor() const { return m_cursor; }
    void setCursor(qsizetype offset) { m_cursor = offset; }

    AIAssistantState &ai() { return m_ai; }
    bool showAI() const { return m_showAI; }
    void setShowAI(bool shown);

    /// The database that the tab's statements run in; empty for none.
    const QString &schema() const { return m_schema; }
    void setSchema(const QString &schema);

    /// The run under way, and the results and the error of the last one.
    QueryRunner &runner() const { return *m_runner; }

    /// Whether the selected result is shown as a chart.
    bool showChart() const { return m_showChart; }
    void setShowChart(bool shown);

    /// The plan that is shown in place of the results, and the statement it belongs to.
    const std::optional<QueryPlan> &plan() const { return m_plan; }
    const QString &planSQL() const { return m_planSQL; }
    void setPlan(std::optional<QueryPlan> plan, const QString &sql = {});

    /// The custom name, else the saved name, else one drawn from the text, else "Query <number>".
    QString title() const;
    static std::optional<QString> autoTitle(const QString &text);
    const std::optional<QString> &customName() const { return m_customName; }
    void setCustomName(const std::optional<QString> &name);

    /// The saved query that the tab came from. An opened file has a name and no id.
    const std::optional<QUuid> &savedID() const { return m_savedID; }
    const std::optional<QString> &savedName() const { return m_savedName; }
    void setSaved(const std::optional<QUuid> &id, const std::optional<QString> &name);

    /// Leaves the command for the editor, which takes it exactly once.
    void postEditorCommand(EditorCommand command);
    std::optional<EditorCommand> takeEditorCommand() { return std::exchange(m_editorCommand, std::nullopt); }

signals:
    void textChanged();
    void showAIChanged();
    void titleChanged();
    void showChartChanged();
    void planChanged();
    void schemaChanged();
    void editorCommandPosted();

private:
    void read(const QObject &context, std::function<void(QString)> taken, bool asAsked) const;
    void followText();
    /// The awaited text once it has come, or an empty one when it can't.
    const QString &arrived() const;

    ConnectionSession &m_session;
    const QUuid m_id = QUuid::createUuid();
    const int m_number;
    QString m_text; ///< unless a holder reads it, or it is awaited
    std::shared_future<QString> m_arriving;
    QString m_head; ///< what the title was drawn from
    QPointer<const QObject> m_holder;
    TextReader m_read;
    bool m_holderIsBehind = false; ///< the holder is yet to take a text set here
    bool m_isHeld = false;
    quint64 m_revision = 0;
    qsizetype m_cursor = 0;
    AIAssistantState m_ai;
    bool m_showAI = false;
    QString m_schema;
    std::optional<QString> m_autoTitle;
    QueryRunner *m_runner;
    bool m_showChart = false;
    std::optional<QueryPlan> m_plan;
    QString m_planSQL;
    std::optional<QString> m_customName;
    std::optional<QString> m_savedName;
    std::optional<QUuid> m_savedID;
    std::optional<EditorCommand> m_editorCommand;
};

} // namespace tovra
