#pragma once

#include "Tovra/Model/Task.h"
#include "TovraCore/AI/SQLAssistant.h"

namespace tovra {

class ConnectionSession;

/// One query tab's exchange with the assistant. What goes out is the request, with passwords and quoted rows masked,
/// and the names and types of the current database; nothing that comes back is ever run. Main thread only.
class AIAssistantState : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    /// What the user has typed into the panel.
    const QString &prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);

    /// The latest request, and what the panel calls it.
    const std::optional<SQLAssistant::Task> &task() const { return m_task; }
    const QString &label() const { return m_label; }

    bool running() const { return m_request.isRunning(); }
    /// Whether the server is looking at the reply's SQL.
    bool checking() const { return m_check.isRunning(); }
    bool wasStopped() const { return m_reply.wasStopped; }
    /// The reply so far. A repair starts it anew.
    const QString &output() const { return m_reply.output; }
    int attempts() const { return m_reply.attempts; }
    /// Whether the server accepted the reply's SQL; nothing when it was not checked.
    std::optional<bool> validated() const { return m_reply.validated; }
    const std::optional<QString> &error() const { return m_reply.error; }

    /// Replaces any request under way, and returns at once. The session must outlive this state.
    void run(const SQLAssistant::Task &task, const QString &label, ConnectionSession &session, const AIConfig &config);
    /// Keeps what has arrived.
    void stop();

signals:
    void promptChanged();
    /// Anything but the prompt.
    void changed();

private:
    struct Reply
    {
        QString output;
        int attempts = 0;
        std::optional<bool> validated;
        std::optional<QString> error;
        bool wasStopped = false;
    };
    class PendingVerdict;

    void check(const QString &sql, ConnectionSession &session, const QString &database,
               std::shared_ptr<PendingVerdict> verdict);
    void finish(const Outcome<SQLAssistant::Outcome> &outcome);

    QString m_prompt;
    std::optional<SQLAssistant::Task> m_task;
    QString m_label;
    Reply m_reply;
    Task m_request;
    Task m_check;
};

} // namespace tovra
