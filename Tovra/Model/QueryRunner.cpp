#include "Tovra/Model/QueryRunner.h"

#include "Tovra/Model/ConnectionSession.h"
#include "Tovra/Model/Preferences.h"
#include "TovraCore/Analysis/PlanAnalyzer.h"
#include "TovraCore/Base/Overloaded.h"
#include "TovraCore/Base/Text.h"
#include "TovraCore/SQL/Shape.h"

namespace tovra {

namespace {

constexpr std::chrono::milliseconds publishInterval(80);

QString stoppedAfter(double seconds)
{
    return "Stopped after " + QString::number(seconds, 'f', 1) + " s";
}

QString notRun(const Script::Report &report)
{
    return report.notRunCount() > 0 ? " · " + counted(report.notRunCount(), "statement") + " not run" : QString();
}

QString statementPlace(qsizetype number, qsizetype count)
{
    return "Statement " + grouped(number) + " of " + grouped(count);
}

/// What a run means for the session, whether or not its tab is still open.
void follow(ConnectionSession &session, const WorkspaceTab &tab, const Script::Report &report)
{
    if (!report.history.empty())
        emit session.statementsRan(report.history);
    if (session.state() != ConnectionSession::State::connected)
        return;
    if (report.newDatabase && !report.newDatabase->isEmpty() && session.selectedTab() == tab)
        session.use(*report.newDatabase);
    if (report.changedStructure)
        session.refreshCatalog();
}

} // namespace

/// The job, as the worker sees it.
struct QueryRunner::Work
{
    Ending operator()(MySQLClient &client, const TaskContext &task) const
    {
        const bool escapes = client.backslashEscapes();
        QStringList statements = script.statements(escapes);
        if (statements.isEmpty())
            return {};
        if (explains)
            statements.resize(1);

        if (const QStringList names = script.values ? QStringList() : Script::parameterNames(statements, escapes);
            !names.isEmpty()) {
            statements.removeIf([&](const QString &sql) { return SQLParameters::occurrences(sql, escapes).empty(); });
            return ParameterQuestion{names, statements, escapes};
        }
        if (explains)
            return explain(client, script.bound(statements.first(), escapes), task.stopToken());
        if (!script.isConfirmed) {
            if (auto concerns = script.concerns(client, statements); !concerns.empty())
                return WriteQuestion{std::move(concerns), statements.size()};
        }

        tell(task, [statements](QueryRunner &runner) { runner.begin(statements); });
        return script.run(client, statements, task.stopToken(), [&](Script::Output output) {
            tell(task, [output = std::move(output)](QueryRunner &runner) { runner.receive(output); });
        });
    }

    Explained explain(MySQLClient &client, const QString &sql, std::stop_token stop) const
    {
        if (!SQL::hasSideEffects(sql))
            return {PlanAnalyzer::explain(client, sql, &catalog), sql};
        const auto reader = client.connectReadOnly(stop);
        const MySQLClient::StopScope stoppable(*reader, stop);
        return {PlanAnalyzer::explain(*reader, sql, &catalog), sql};
    }

    void tell(const TaskContext &task, std::function<void(QueryRunner &)> news) const
    {
        task.post([runner = runner, serial = serial, news = std::move(news)] {
            if (runner && runner->m_serial == serial)
                news(*runner);
        });
    }

    Script script;
    bool explains;
    SchemaCatalog catalog;
    QPointer<QueryRunner> runner; ///< only looked at on the main thread
    quint64 serial;
};

QueryRunner::QueryRunner(QueryDocument &document)
    : QObject(&document), m_document(document), m_results(new QueryResults(document.session(), document.tab(), this))
{
    m_publisher.setSingleShot(true);
    m_publisher.setInterval(publishInterval);
    connect(&m_publisher, &QTimer::timeout, this, &QueryRunner::publish);
    connect(&document.session(), &ConnectionSession::endpointChanged, this, &QueryRunner::abandon);
    // What was agreed to was meant for the database that the question named.
    connect(&document, &QueryDocument::schemaChanged, this, &QueryRunner::cancel);
}

QueryRunner::~QueryRunner()
{
    m_runTask.stop();
    m_runTask.detach();
}

bool QueryRunner::accept(const QString &text, bool isScript, bool explains)
{
    if (running() || m_question || m_results->isCommitting() || QStringView(text).trimmed().isEmpty())
        return false;
    if (m_document.isHeld()) {
        m_error = "This text is not all of the statement that ran: the log masked its secrets or cut it short. "
                  "Edit it before running it.";
        emit changed();
        return false;
    }
    const Settings &settings = Settings::shared();
    m_script = {
        .text = text, .isOneStatement = !isScript, .bulkThreshold = settings.get(Preferences::bulkWriteThreshold)};
    if (const qint64 rows = settings.get(Preferences::autoLimitRows); rows > 0 && settings.get(Preferences::autoLimit))
        m_script.autoLimit = rows;
    m_isExplaining = explains;
    return true;
}

void QueryRunner::request(const QString &text, bool isScript)
{
    if (!accept(text, isScript, false))
        return;
    if (const qsizetype changes = m_results->pendingChangeCount(); changes > 0)
        ask(DiscardQuestion{changes});
    else
        start();
}

void QueryRunner::explain(const QString &text)
{
    if (accept(text, true, true))
        start();
}

void QueryRunner::ask(Question question)
{
    m_question = std::move(question);
    emit changed();
}

void QueryRunner::agree()
{
    if (!m_question)
        return;
    m_script.isConfirmed = std::holds_alternative<WriteQuestion>(*m_question);
    start();
}

void QueryRunner::supply(Script::Values values)
{
    if (!m_question)
        return;
    m_script.values = std::move(values);
    start();
}

void QueryRunner::cancel()
{
    if (std::exchange(m_question, std::nullopt))
        emit changed();
}

void QueryRunner::start()
{
    ConnectionSession &session = m_document.session();
    m_question.reset();
    // The last run's banners are about that run.
    clearMessages();
    m_runStarted.start();
    const Work work{m_script, m_isExplaining, session.catalog(), this, ++m_serial};
    const auto done = [&session, tab = m_document.tab(), self = work.runner,
                       serial = m_serial](Outcome<Ending> ending) {
        if (const auto *report = ending ? std::get_if<Script::Report>(&*ending) : nullptr)
            follow(session, tab, *report);
        if (self && self->m_serial == serial)
            self->finish(std::move(ending));
    };
    // The session is the owner, so that it hears of the run even when the tab is closed meanwhile.
    m_runTask = session.run(&session, {m_document.schema(), QueryOrigin::editor}, work, done);
    if (!m_isExplaining)
        m_results->lock();
    emit changed();
}

void QueryRunner::stop()
{
    if (!running() || std::exchange(m_stopping, true))
        return;
    m_runTask.stop();
    emit changed();
}

std::optional<QString> QueryRunner::progress() const
{
    const qsizetype count = m_lastStatements.size();
    if (!m_hasBegun || count < 2)
        return std::nullopt;
    return statementPlace(std::min(m_finishedCount + 1, count), count);
}

void QueryRunner::begin(QStringList statements)
{
    m_lastStatements = std::move(statements);
    m_hasBegun = m_replacesResults = true;
    m_finishedCount = 0;
    m_publisher.start();
}

void QueryRunner::receive(Script::Output output)
{
    m_finishedCount = output.statementNumber;
    m_arrived.push_back(std::move(output));
    if (!m_publisher.isActive())
        m_publisher.start();
}

void QueryRunner::publish()
{
    m_publisher.stop();
    if (std::exchange(m_replacesResults, false)) {
        clearMessages();
        m_results->replace(std::exchange(m_arrived, {}));
        m_document.setPlan(std::nullopt);
    } else if (!m_arrived.empty()) {
        m_results->append(std::exchange(m_arrived, {}));
    }
    if (running())
        emit changed();
}

void QueryRunner::finish(Outcome<Ending> ending)
{
    publish();
    const bool wasStopping = std::exchange(m_stopping, false);
    m_hasBegun = false;
    if (!ending) {
        showFailure(ending);
    } else if (!wasStopping || !std::holds_alternative<Question>(*ending)) {
        std::visit(Overloaded{[](std::monostate) {}, [this](Question &question) { m_question = std::move(question); },
                              [this](const Script::Report &report) { show(report); },
                              [this](Explained &explained) {
                                  clearMessages();
                                  m_document.setPlan(std::move(explained.plan), explained.sql);
                              }},
                   *ending);
    }
    if (!m_isExplaining)
        m_results->unlock(m_trustsCatalog);
    emit changed();
}

void QueryRunner::show(const Script::Report &report)
{
    m_trustsCatalog = !report.changedStructure;
    if (report.newDatabase)
        m_document.setSchema(*report.newDatabase);
    const QString restored = report.restoredSettings.isEmpty()
                                 ? QString()
                                 : " · put back " + report.restoredSettings.join(", ") + " as they were before the run";
    if (report.wasStopped)
        m_stoppedNote = stoppedAfter(elapsed()) + notRun(report) + restored;
    if (report.historyLeftOut > 0) {
        m_historyNote =
            "History: last " + grouped(QueryHistory::perRun) + " kept, " + grouped(report.historyLeftOut) + " left out";
    }
    if (!(m_error = report.error))
        return;
    *m_error += restored.isEmpty() ? QString() : " (" + restored.mid(3) + ')';
    m_failedSQL = report.failedSQL;
    if (report.statementCount > 1)
        m_errorPlace = statementPlace(report.finishedCount + 1, report.statementCount) + " failed" + notRun(report);
}

void QueryRunner::showFailure(const Outcome<Ending> &failure)
{
    clearMessages();
    if (failure.wasStopped())
        m_stoppedNote = stoppedAfter(elapsed()) + (m_isExplaining ? "" : " · nothing was run");
    else
        m_error = (m_isExplaining ? "Couldn't explain: " : "") + failure.error();
}

void QueryRunner::clearMessages()
{
    m_error = m_stoppedNote = m_historyNote = std::nullopt;
    m_failedSQL = m_errorPlace = QString();
}

void QueryRunner::abandon()
{
    ++m_serial;
    m_runTask.detach();
    m_question.reset();
    m_arrived.clear();
    m_replacesResults = true;
    m_stopping = m_hasBegun = false;
    publish();
    m_results->unlock(true);
    emit changed();
}

} // namespace tovra
