#pragma once

#include "Tovra/Model/QueryResults.h"
#include "TovraCore/Analysis/QueryPlan.h"

#include <QElapsedTimer>
#include <QTimer>

namespace tovra {

class QueryDocument;

/// Runs and explains what a query tab asks for, and keeps the outcome. It belongs to the tab's document, so a run goes
/// on while the tab has no widget. Main thread only.
///
/// A run is one job of the session. When it needs an answer from the user it ends before any statement is sent, and
/// the answer starts it anew.
class QueryRunner : public QObject
{
    Q_OBJECT

public:
    struct DiscardQuestion
    {
        qsizetype changeCount = 0;
    };
    struct ParameterQuestion
    {
        QStringList names;
        QStringList statements; ///< those that have parameters
        bool backslashEscapes = true;
    };
    struct WriteQuestion
    {
        std::vector<Script::Concern> concerns;
        qsizetype statementCount = 0;
    };
    using Question = std::variant<DiscardQuestion, ParameterQuestion, WriteQuestion>;

    explicit QueryRunner(QueryDocument &document);
    /// Stops the run. What it did until then still reaches the history and the catalog.
    ~QueryRunner() override;

    /// These two do nothing during a run or a commit, or while a question is open.
    void request(const QString &text, bool isScript = true);
    /// Puts the plan of the text's first statement into the document.
    void explain(const QString &text);
    void stop();

    /// What must be answered before the run goes on.
    const std::optional<Question> &question() const { return m_question; }
    void agree();
    void supply(Script::Values values);
    void cancel();
    bool isExplaining() const { return m_isExplaining; }

    bool running() const { return m_runTask.isRunning(); }
    bool stopping() const { return m_stopping; }
    /// Seconds since the run started.
    double elapsed() const { return double(m_runStarted.elapsed()) / 1000; }
    /// "Statement 3 of 12" while several are being run.
    std::optional<QString> progress() const;

    QueryResults &results() const { return *m_results; }
    const std::optional<QString> &error() const { return m_error; }
    /// The statement that the error is about; empty when it isn't about one.
    const QString &failedSQL() const { return m_failedSQL; }
    /// Where in a script the error struck; empty for a single statement.
    const QString &errorPlace() const { return m_errorPlace; }
    const std::optional<QString> &stoppedNote() const { return m_stoppedNote; }
    /// Says how many statements of the last run the history left out, when it couldn't keep them all.
    const std::optional<QString> &historyNote() const { return m_historyNote; }
    const QStringList &lastStatements() const { return m_lastStatements; }

signals:
    /// Anything but the results, which have a signal of their own.
    void changed();

private:
    struct Explained
    {
        QueryPlan plan;
        QString sql;
    };
    using Ending = std::variant<std::monostate, Question, Script::Report, Explained>;
    struct Work;

    bool accept(const QString &text, bool isScript, bool explains);
    void start();
    void ask(Question question);
    void begin(QStringList statements);
    void receive(Script::Output output);
    void publish();
    void finish(Outcome<Ending> ending);
    void show(const Script::Report &report);
    void showFailure(const Outcome<Ending> &failure);
    void clearMessages();
    void abandon();

    QueryDocument &m_document;
    QueryResults *m_results;
    Script m_script;
    bool m_isExplaining = false;
    std::optional<Question> m_question;

    Task m_runTask;
    quint64 m_serial = 0; ///< of the run whose news count
    QElapsedTimer m_runStarted;
    bool m_stopping = false;
    bool m_hasBegun = false;
    qsizetype m_finishedCount = 0;
    // Gathered, so that a quick run replaces the old results in one step and a long script doesn't flood the screen.
    std::vector<Script::Output> m_arrived;
    bool m_replacesResults = false;
    bool m_trustsCatalog = true;
    QTimer m_publisher;

    std::optional<QString> m_error;
    QString m_failedSQL;
    QString m_errorPlace;
    std::optional<QString> m_stoppedNote;
    std::optional<QString> m_historyNote;
    QStringList m_lastStatements;
};

} // namespace tovra
