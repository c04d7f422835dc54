#include "Tovra/Model/AIAssistantState.h"

#include "Tovra/Model/Assign.h"
#include "Tovra/Model/ConnectionSession.h"
#include "TovraCore/SQL/Redaction.h"

#include <condition_variable>

namespace tovra {

namespace {

constexpr int maxRepairs = 2;
constexpr qsizetype schemaLimit = 24'000;

/// An error such as "Duplicate entry 'x' for key" quotes a table's own data.
QString withoutRowValues(QString error)
{
    static const QRegularExpression value(
        R"((Duplicate entry|[Vv]alue:?|[Ss]tring:?|record) '[\s\S]*?'(?= for | at |, |$))");
    return error.replace(value, "\\1 '…'");
}

SQLAssistant::Task withoutSecrets(SQLAssistant::Task task)
{
    if (task.kind != SQLAssistant::Task::Kind::generate) {
        task.detail = SQL::redactingSecretsInError(task.detail, task.text);
        task.text = SQL::redactingSecrets(task.text);
    }
    if (task.kind == SQLAssistant::Task::Kind::fix)
        task.detail = withoutRowValues(task.detail);
    return task;
}

} // namespace

/// Carries a verdict from the session's queue to the request's thread, so that the connection is free while the
/// model writes.
class AIAssistantState::PendingVerdict
{
public:
    void deliver(SQLAssistant::Verdict verdict)
    {
        const std::lock_guard lock(m_mutex);
        m_verdict = std::move(verdict);
        m_delivered.notify_one();
    }

    SQLAssistant::Verdict await(std::stop_token stop)
    {
        std::unique_lock lock(m_mutex);
        if (!m_delivered.wait(lock, stop, [this] { return m_verdict.has_value(); }))
            throw TovraError::cancelled();
        return *m_verdict;
    }

private:
    std::mutex m_mutex;
    std::condition_variable_any m_delivered;
    std::optional<SQLAssistant::Verdict> m_verdict;
};

void AIAssistantState::setPrompt(const QString &prompt)
{
    if (assign(m_prompt, prompt))
        emit promptChanged();
}

void AIAssistantState::run(const SQLAssistant::Task &task, const QString &label, ConnectionSession &session,
                           const AIConfig &config)
{
    // `this` and the session are touched only in what is posted to the main thread.
    const auto work = [this, &session, task, config, catalog = session.catalog(), database = session.schema(),
                       version = session.serverVersion()](const TaskContext &context) {
        if (!config.enabled)
            throw AIError::notConfigured();
        const auto validate = [&](const QString &sql) {
            const auto verdict = std::make_shared<PendingVerdict>();
            context.post([this, &session, sql, database, verdict] { check(sql, session, database, verdict); });
            return verdict->await(context.stopToken());
        };
        const auto publish = [&](const QString &reply, int attempt) {
            context.post([this, reply, attempt] {
                m_reply = {.output = reply, .attempts = attempt};
                emit changed();
            });
        };
        const QString schema = SQLAssistant::schemaContext(catalog, task.text, schemaLimit);
        return SQLAssistant::generateValidated(config, SQLAssistant::system(version, schema, database),
                                               withoutSecrets(task), maxRepairs, validate, publish,
                                               context.stopToken());
    };
    m_label = label;
    m_task = task;
    m_reply = {};
    m_check = {};
    m_request = runInBackground(this, work, [this](Outcome<SQLAssistant::Outcome> outcome) { finish(outcome); });
    emit changed();
}

void AIAssistantState::check(const QString &sql, ConnectionSession &session, const QString &database,
                             std::shared_ptr<PendingVerdict> verdict)
{
    m_check = session.run(
        this, {.database = database},
        [sql](MySQLClient &client, const TaskContext &task) {
            return SQLAssistant::check(client, sql, task.stopToken());
        },
        [this, verdict](Outcome<SQLAssistant::Verdict> outcome) {
            verdict->deliver(outcome ? *outcome : SQLAssistant::Verdict());
            emit changed();
        });
    emit changed();
}

void AIAssistantState::finish(const Outcome<SQLAssistant::Outcome> &outcome)
{
    if (!outcome) {
        m_reply.error = outcome.error();
    } else {
        m_reply = {.output = outcome->reply, .attempts = outcome->attempts, .validated = outcome->validated};
        if (outcome->validated == false)
            m_reply.error = "Still failing after " + counted(outcome->attempts, "attempt") + ": "
                            + outcome->lastError.value_or(QString());
    }
    emit changed();
}

void AIAssistantState::stop()
{
    if (!running())
        return;
    m_request = {};
    m_check = {};
    m_reply.wasStopped = true;
    emit changed();
}

} // namespace tovra
